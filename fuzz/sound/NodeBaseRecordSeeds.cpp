// Seeds of fuzz_node_base_record: writer-made node-base records taken as they come
// (shape bit 2), with and without the motion part, read again partially, and records
// laid over the target's own full one and cut at a few places.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/SeedSet.h"
#include "tools/sound/SndNodeBaseWriter.h"

namespace {

using namespace quill::tools;

std::vector<uint8_t> Framed(uint8_t shape, const std::vector<uint8_t>& record) {
  std::vector<uint8_t> out = {shape};
  out.insert(out.end(), record.begin(), record.end());
  return out;
}

} // namespace

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  SndNodeBaseDesc plain;
  plain.outputBusID = 20;
  plain.parentID = 10;
  seeds.Add("plain", Framed(0x04, NodeBaseRecord(plain, false)));

  SndNodeBaseDesc full;
  full.effects = {{0, 500, 1, 0}, {3, 502, 0, 0}};
  full.outputBusID = 20;
  full.parentID = 10;
  full.priority = 60;
  full.volume = {-3.0f, -1.0f, 1.0f};
  full.pitch = {100.0f, -50.0f, 50.0f};
  full.maxInstances = 2;
  full.curves = {LinearCurve(1, 0, 1, -10.0f), LinearCurve(2, 9, 2, 3.0f)};
  full.feedback = {21, {-2.0f, -1.0f, 0.0f}, {10.0f, 0.0f, 5.0f}};
  seeds.Add("full", Framed(0x04, NodeBaseRecord(full, false)));
  seeds.Add("full-motion", Framed(0x05, NodeBaseRecord(full, true)));
  seeds.Add("full-read-again", Framed(0x06, NodeBaseRecord(full, false)));

  // Over the target's own record: no change, then cut by a few bytes.
  for (uint8_t shape : {0x00, 0x01, 0x03}) {
    for (uint8_t cut : {0, 7, 40}) {
      seeds.Add("overlay-" + std::to_string(shape) + "-cut" + std::to_string(cut),
                std::vector<uint8_t>{shape, cut, 0, 0});
    }
  }
}
