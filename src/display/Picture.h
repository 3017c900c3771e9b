#pragma once

#include <QImage>

#include <string>
#include <vector>

class OptionsGraph;
class Simulation;

// Pictures of a display without a window: the display a code names, built at a given size for
// one point and drawn whole, as a raster image or straight onto a vector surface; written as PNG,
// SVG or the 24-bit bitmap by the file's extension.

/// What a picture shows: a display code and, for the X-ray codes, the element.
struct PictureRequest {
  int code = 0;
  int width = 1024;
  int height = 768;
  std::string symbol;  ///< the element of an X-ray display
  /// Fit the display's scale to the data (else the profiles keep the range the user set).
  bool fitScale = true;
};

/// The display of `request.code` for `point` (with the document's `settings` and graph
/// options), drawn into an image; white with a black outline for a code without a display.
QImage RenderPicture(const PictureRequest& request, Simulation& point, Simulation& settings,
                     OptionsGraph& options);

/// Writes the picture to `path` as PNG (".png"), SVG (".svg", drawn as vectors) or a 24-bit
/// bitmap (".bmp" and any other extension), through a temporary file; false with the reason in
/// `error`.
bool SavePicture(const PictureRequest& request, Simulation& point, Simulation& settings,
                 OptionsGraph& options, const std::string& path, std::string* error = nullptr);

/// Writes an image as PNG or as the 24-bit bitmap by the extension of `path`.
bool SaveImage(const QImage& image, const std::string& path, std::string* error = nullptr);

/// The names of the nodes a picture can show, as a user reads them in the tree
/// ("trajectories", "distribution", "Backscattered Energy" …); SYMBOL and LINE stand for an
/// element's symbol and one of K, LIII and MV.
const std::vector<std::string>& PictureNodes();
/// The display a node's name asks for (compared without regard to case, "X-Ray Cu K" for the
/// K line of copper): its code, −1 for none, and the element of an X-ray node.
struct PictureNode {
  int code = -1;
  std::string symbol;
};
PictureNode ParsePictureNode(const std::string& node);
