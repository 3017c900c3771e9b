/*
 * Renders a requested display to a raster image or an SVG file, and maps node names typed by a
 * user to display codes. RenderPicture and SavePicture both set the requested element symbol in
 * the settings, build a CDisplay through MakeDisplay, optionally fit its scale to the point, then
 * render and release it. SaveImage writes PNG for a .png path and a 24-bit bitmap for any other,
 * through WriteFileAtomically. ParsePictureNode matches a name case-insensitively against
 * PictureNodes first, then against element folders whose names continue with a symbol and possibly
 * a line.
 */
#include "display/Picture.h"

#include <QBuffer>
#include <QPainter>
#include <QSvgGenerator>

#include <algorithm>
#include <cctype>

#include "display/CDisplay.h"
#include "display/SectionTree.h"
#include "simulation/io/SafeFile.h"
#include "simulation/record/simul.h"
#include "windows/BitmapFile.h"

namespace {

// The three line names a node may end with; their order matches the codes from kCode onward.
constexpr const char* kLineNamesOfNodes[3] = {"K", "LIII", "MV"};

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string Extension(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of('/');
  // A dot before the last slash belongs to a directory, so "out.d/pic" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return Lower(path.substr(dot + 1));
}

bool WriteBytes(const std::string& path, const QByteArray& bytes, std::string* error) {
  return WriteFileAtomically(
      path, [&](std::ostream& out) { out.write(bytes.constData(), bytes.size()); }, error);
}

/// The element an X-ray display shows is the settings' selected one.
void SelectSymbol(Simulation& settings, const std::string& symbol) {
  if (symbol.empty()) return;
  // The symbol is cleared first and then takes at most two characters, so "Fe" fully replaces an
  // earlier "Cu".
  settings.selectedSymbol = {};
  for (std::size_t i = 0; i < symbol.size() && i < 2; ++i) settings.selectedSymbol[i] = symbol[i];
}

}  // namespace

QImage RenderPicture(const PictureRequest& request, Simulation& point, Simulation& settings,
                     OptionsGraph& options) {
  SelectSymbol(settings, request.symbol);
  std::unique_ptr<CDisplay> display =
      MakeDisplay(request.code, &point, &settings, &options, request.width, request.height);
  // Without a display for the code, the result is a white picture with a black border; sizes below
  // 1 become 1 so the image is never empty.
  if (!display) {
    QImage blank(std::max(1, request.width), std::max(1, request.height), QImage::Format_RGB32);
    blank.fill(Qt::white);
    QPainter painter(&blank);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, blank.width() - 1, blank.height() - 1);
    return blank;
  }
  if (request.fitScale) display->ResetScale(point);
  display->Render(nullptr, false);
  QImage image = display->Picture();
  display->Release(nullptr);
  return image;
}

bool SaveImage(const QImage& image, const std::string& path, std::string* error) {
  // PNG is encoded into memory first, so an encoding failure leaves the target file untouched.
  if (Extension(path) == "png") {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
      if (error) *error = "cannot encode the picture as PNG";
      return false;
    }
    return WriteBytes(path, bytes, error);
  }
  // Every other extension gets a 24-bit bitmap, with pixels read as RGB32 and alpha masked off.
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  const std::string bmp = EncodeBitmap24(rgb.width(), rgb.height(), [&](int x, int y) {
    return static_cast<std::uint32_t>(rgb.pixel(x, y)) & 0xFFFFFFu;
  });
  // An empty encoding is how EncodeBitmap24 reports a picture it cannot store.
  if (bmp.empty()) {
    if (error) *error = "the picture is empty or too large for a bitmap";
    return false;
  }
  return WriteFileAtomically(
      path, [&](std::ostream& out) { out << bmp; }, error);
}

bool SavePicture(const PictureRequest& request, Simulation& point, Simulation& settings,
                 OptionsGraph& options, const std::string& path, std::string* error) {
  // Only an .svg path is painted as vectors; any other path goes through the raster picture and
  // SaveImage.
  if (Extension(path) != "svg")
    return SaveImage(RenderPicture(request, point, settings, options), path, error);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  svg.setSize(QSize(request.width, request.height));
  svg.setViewBox(QRect(0, 0, request.width, request.height));
  svg.setTitle("Quorel");
  SelectSymbol(settings, request.symbol);
  {
    QPainter painter(&svg);
    std::unique_ptr<CDisplay> display =
        MakeDisplay(request.code, &point, &settings, &options, request.width, request.height);
    // An unknown code still writes an empty SVG of the requested size.
    if (display) {
      if (request.fitScale) display->ResetScale(point);
      display->Render(&painter, true);
      display->Release(&painter);
    }
  }
  return WriteBytes(path, bytes, error);
}

// Names containing SYMBOL or LINE are patterns for an element symbol and a line; the others are
// matched whole by ParsePictureNode.
const std::vector<std::string>& PictureNodes() {
  static const std::vector<std::string> nodes = {
      "trajectories",
      "distribution",
      "ZMax",
      "ZMax Backscattered",
      "Backscattered Energy",
      "Transmitted Energy",
      "Number of Collisions of BE",
      "Surface Radius of BE",
      "Energy of Surface Radius of BE",
      "Backscattered Angle",
      "Detected Backscattered Angle",
      "Backscattered Angle Energy",
      "Detected Backscattered Angle Energy",
      "Energy by Position",
      "CL by Z",
      "CL by R",
      "BE by Position",
      "XRay Intensity SYMBOL",
      "X-Ray",
      "X-Ray SYMBOL",
      "X-Ray SYMBOL LINE",
      "X-Ray Radial Distribution",
      "X-Ray Radial Distribution SYMBOL",
      "X-Ray Radial Distribution SYMBOL LINE",
  };
  return nodes;
}

namespace {

/// An element symbol as the periodic table writes it ("cu" → "Cu"); empty when it is not one or
/// two letters.
std::string ElementSymbol(const std::string& word) {
  // Only one or two letters count, written capital then lower case ("CU" gives "Cu"); nothing
  // checks that such an element exists.
  if (word.empty() || word.size() > 2) return "";
  for (const char c : word) {
    if (!std::isalpha(static_cast<unsigned char>(c))) return "";
  }
  std::string symbol = Lower(word);
  symbol[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(symbol[0])));
  return symbol;
}

// Splits on any whitespace and drops empty words, so repeated, leading or trailing spaces make no
// difference.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

}  // namespace

PictureNode ParsePictureNode(const std::string& node) {
  const std::string wanted = Lower(node);
  if (wanted == "trajectories") return {TrajectoriesCode, ""};
  if (wanted == "distribution") return {DistributionCode, ""};
  for (const std::string& name : PictureNodes()) {
    // Plain names are compared lower-cased, and the code comes from CodeOfSectionText of the name
    // as the list writes it.
    if (name.find("SYMBOL") == std::string::npos && Lower(name) == wanted)
      return {CodeOfSectionText(name), ""};
  }
  // Nodes of an element: a folder's name, the symbol and perhaps a line.
  struct Folder {
    const char* words;
    int elementCode, kCode;
  };
  // The radial folder is tried before "x-ray", its own first word, so a radial node is not read as
  // a plain X-ray one.
  static const Folder folders[] = {
      {"x-ray radial distribution", XRayRadialElementCode, XRayRadialKCode},
      {"xray intensity", XRayIntensityCode, -1},
      {"x-ray", XRayElementCode, XRayKCode},
  };
  const std::vector<std::string> words = Words(wanted);
  for (const Folder& folder : folders) {
    const std::vector<std::string> prefix = Words(folder.words);
    // The name must be longer than the folder's and start with all of the folder's words.
    if (words.size() <= prefix.size() || !std::equal(prefix.begin(), prefix.end(), words.begin()))
      continue;
    const std::size_t rest = words.size() - prefix.size();
    const std::string symbol = ElementSymbol(words[prefix.size()]);
    // Once a folder matches, no other folder is tried: a bad symbol or more than two words after
    // the folder gives an empty result.
    if (symbol.empty() || rest > 2) return {};
    if (rest == 1) return {folder.elementCode, symbol};
    // The intensity folder has no line codes, so a symbol followed by a line gives nothing there.
    if (folder.kCode < 0) return {};
    const std::string& line = words.back();
    // The line word picks kCode + 0, 1 or 2 for K, LIII or MV: "x-ray cu liii" gives XRayKCode + 1
    // with symbol Cu.
    for (int l = 0; l < 3; ++l) {
      if (line == Lower(kLineNamesOfNodes[l])) return {folder.kCode + l, symbol};
    }
    return {};
  }
  return {};
}
