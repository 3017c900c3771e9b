#pragma once

class Distribution;
class OptionsGraph;

// The display dialogs' conversions without a window.

/// The trajectory resolution r (pixels) as the options dialog shows it: 100 − 10 r percent.
double ResolutionShown(double resolution);
/// The resolution stored for a shown percentage.
double ResolutionStored(double shown);

/// The graph scales dialog: a box left sets its field and the one tied to it (an index sets its
/// bin's position, a position its bin).
void SetFirstBin(OptionsGraph& options, const Distribution& histogram, int bin);
void SetEndBin(OptionsGraph& options, const Distribution& histogram, int bin);
void SetXMinimum(OptionsGraph& options, const Distribution& histogram, double x);
void SetXMaximum(OptionsGraph& options, const Distribution& histogram, double x);

/// The trajectory scale dialog keeping the aspect ratio of a width × height picture: the
/// other axis's extent (nm) for a typed one.
double ZForX(double x, int width, int height);
double XForZ(double z, int width, int height);

/// The X-ray series' scales dialog: an index of a series of `count` points over `extent` as an
/// x limit (i / n × E), and an x limit as an index (trunc(x / E × n)).
double IndexToExtent(int index, double count, double extent);
int ExtentToIndex(double x, double count, double extent);

/// The X-ray detector's take-off angle as typed (degrees): between −90 and 0 it becomes 0, at
/// most −90 or above 180 it becomes 180.
double LimitTakeOff(double degrees);
/// The detector's azimuth as typed, limited to −180 … 180 degrees.
double LimitAzimuth(double degrees);
/// The direction (degrees, 0 … 360) of the vector (a, b) on the detector widget, with the
/// widget's own constants.
double DirectionAngle(double a, double b);

/// A text as the scale dialogs read it: its number, or 0 when it is none.
double NumberOrZero(const char* text);
