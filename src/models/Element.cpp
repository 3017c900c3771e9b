#include "models/Element.h"

namespace {

template <class F>
void ForEachXRayArray(Element_Info& element, F&& action) {
  for (auto* family : {&element.depthGenerated, &element.depthEmitted, &element.radialGenerated,
                       &element.radialEmitted}) {
    for (std::vector<double>& array : *family) action(array);
  }
}

}  // namespace

void Element_Info::DetachXRayArrays() {
  ForEachXRayArray(*this, [](std::vector<double>& array) { std::vector<double>().swap(array); });
}

void Element_Info::AllocateXRayArrays(std::size_t divisions) {
  ForEachXRayArray(*this, [divisions](std::vector<double>& array) {
    std::vector<double>(divisions, 0.0).swap(array);
  });
}
