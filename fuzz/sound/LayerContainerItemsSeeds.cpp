// Seeds of fuzz_layer_container_items: layer containers from the bank writer's layout
// with driven parameters, cross-fades with and without a default, associations with
// curves, without points, of a child that is not the container's; and counts larger
// than their data.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/support/SeedSet.h"
#include "tools/sound/SndContainerItems.h"

namespace {

using namespace quill::tools;

const std::vector<SndCurvePointDesc> kFadeIn = {{0.0f, -96.3f, 4}, {100.0f, 0.0f, 4}};
const std::vector<SndCurvePointDesc> kFadeOut = {{0.0f, 0.0f, 4}, {50.0f, -20.0f, 1}, {100.0f, -96.3f, 4}};

SndLayerContainerDesc CrossFade() {
  SndLayerContainerDesc desc;
  desc.children = {31, 32};
  SndLayerDesc in;
  in.layerID = 950;
  in.curves = {LinearCurve(100, 0, 1, -10.0f), LinearCurve(101, 2, 2, 1200.0f),
               LinearCurve(101, 3, 3, 40.0f)};
  in.crossFadeRTPC = 102;
  in.crossFadeDefault = 30.0f;
  in.associations = {{31, kFadeIn}, {32, {}}};
  SndLayerDesc out;
  out.layerID = 951;
  out.crossFadeRTPC = 102;
  out.associations = {{32, kFadeOut}, {77, kFadeIn}};
  desc.layers = {in, out};
  return desc;
}

} // namespace

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  seeds.Add("cross_fade", LayerContainerItem(900, CrossFade()).body);
  SndLayerContainerDesc one = CrossFade();
  one.children = {31};
  one.layers.resize(1);
  one.layers[0].curves.clear();
  seeds.Add("one_child_one_layer", LayerContainerItem(900, one).body);
  SndLayerContainerDesc none = CrossFade();
  none.layers.clear();
  seeds.Add("no_layers", LayerContainerItem(900, none).body);
  SndLayerContainerDesc damaged = CrossFade();
  damaged.layers[1].associations[0].extraPoints = 40;
  seeds.AddRefused("points_past_the_end", LayerContainerItem(900, damaged).body);
  damaged = CrossFade();
  damaged.extraLayers = 2;
  seeds.AddRefused("layers_past_the_end", LayerContainerItem(900, damaged).body);
}
