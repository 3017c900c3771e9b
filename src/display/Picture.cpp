#include "display/Picture.h"

#include <QBuffer>
#include <QPainter>
#include <QSvgGenerator>

#include <algorithm>
#include <cctype>

#include "display/CDisplay.h"
#include "display/SectionTree.h"
#include "simulation/io/SafeFile.h"
#include "windows/BitmapFile.h"

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string Extension(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return Lower(path.substr(dot + 1));
}

bool WriteBytes(const std::string& path, const QByteArray& bytes, std::string* error) {
  return WriteFileAtomically(
      path, [&](std::ostream& out) { out.write(bytes.constData(), bytes.size()); }, error);
}

}  // namespace

QImage RenderPicture(const PictureRequest& request, Simulation& point, Simulation& settings,
                     OptionsGraph& options) {
  std::unique_ptr<CDisplay> display =
      MakeDisplay(request.code, &point, &settings, &options, request.width, request.height);
  if (!display) {
    QImage blank(std::max(1, request.width), std::max(1, request.height), QImage::Format_RGB32);
    blank.fill(Qt::white);
    QPainter painter(&blank);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, blank.width() - 1, blank.height() - 1);
    return blank;
  }
  display->ResetScale(point);
  display->Render(nullptr, false);
  QImage image = display->Picture();
  display->Release(nullptr);
  return image;
}

bool SaveImage(const QImage& image, const std::string& path, std::string* error) {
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
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  const std::string bmp = EncodeBitmap24(rgb.width(), rgb.height(), [&](int x, int y) {
    return static_cast<std::uint32_t>(rgb.pixel(x, y)) & 0xFFFFFFu;
  });
  if (bmp.empty()) {
    if (error) *error = "the picture is empty or too large for a bitmap";
    return false;
  }
  return WriteFileAtomically(
      path, [&](std::ostream& out) { out << bmp; }, error);
}

bool SavePicture(const PictureRequest& request, Simulation& point, Simulation& settings,
                 OptionsGraph& options, const std::string& path, std::string* error) {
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
  {
    QPainter painter(&svg);
    std::unique_ptr<CDisplay> display =
        MakeDisplay(request.code, &point, &settings, &options, request.width, request.height);
    if (display) {
      display->ResetScale(point);
      display->Render(&painter, true);
      display->Release(&painter);
    }
  }
  return WriteBytes(path, bytes, error);
}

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
  };
  return nodes;
}

int PictureNodeCode(const std::string& node) {
  const std::string wanted = Lower(node);
  if (wanted == "trajectories") return TrajectoriesCode;
  if (wanted == "distribution") return DistributionCode;
  for (const std::string& name : PictureNodes()) {
    if (Lower(name) == wanted) return CodeOfSectionText(name);
  }
  return -1;
}
