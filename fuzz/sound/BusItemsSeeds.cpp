// Seeds of fuzz_bus_items: buses and motion buses from the bank writer, top level and
// under the run's master bus, with values, limits, duck rules on the run's target bus
// (with and without fades and recovery), effects, the submix flag, game-parameter
// curves, and the motion part of banks that declare it.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/sound/BusItemsFuzzInput.h"
#include "fuzz/support/SeedSet.h"
#include "tools/sound/SndBusItems.h"

namespace {

using quill::tools::BusItem;
using quill::tools::FeedbackBusItem;
using quill::tools::SndBusDesc;

} // namespace

namespace quill::fuzz {

void WriteSeeds(SeedSet& seeds) {
  seeds.ReadWith([](std::span<const uint8_t> input) {
    static BusFuzzEngine run;
    SNDRESULT result = SND_Fail;
    CSndBus* const bus = input.empty() ? nullptr : BusFuzzRead(input[0], input.subspan(1), result);
    if (bus != nullptr) {
      bus->Release();
    }
    return result == SND_Success;
  });
  const auto add = [&](const std::string& name, uint8_t shape, const SndBusDesc& desc) {
    const bool motion = (shape & kBusFuzzMotionFlag) != 0;
    const auto item =
        (shape & kBusFuzzMotionBus) != 0 ? FeedbackBusItem(100, desc, motion) : BusItem(100, desc, motion);
    const uint8_t frame[1] = {shape};
    seeds.Add(name, frame, item.body);
  };
  add("plain", 0, {});
  SndBusDesc child;
  child.parentBusID = kBusFuzzParent;
  child.volume = -6.0f;
  child.lfe = 3.0f;
  child.pitch = 200.0f;
  child.lpf = 30.0f;
  child.maxInstances = 2;
  child.limitHere = 1;
  child.killNewest = 1;
  add("child", 0, child);
  SndBusDesc ducking = child;
  ducking.recoveryMs = 300;
  ducking.maxDuckVolume = -20.0f;
  ducking.duckRules = {{kBusFuzzTarget, -6.0f, 0, 0, 4}, {kBusFuzzTarget + 1, -3.0f, 100, 200, 3}};
  add("ducking", 0, ducking);
  SndBusDesc effects = child;
  effects.submix = 1;
  effects.bypassBits = 0x11;
  effects.effects = {{0, 0x700, 1, 0}, {3, 0x701, 0, 1}};
  effects.curves = {quill::tools::LinearCurve(5, SndParam_Volume, 1, -10.0f),
                    quill::tools::LinearCurve(6, SndParam_MaxInstances, 2, 4.0f)};
  add("effects", 0, effects);
  SndBusDesc submix;
  submix.submix = 1;
  add("submix", 0, submix);
  add("motion bus", kBusFuzzMotionBus, child);
  SndBusDesc motionPart = child;
  motionPart.feedback.busID = kBusFuzzMotion;
  motionPart.feedback.volume.value = -3.0f;
  add("motion part", kBusFuzzMotionFlag, motionPart);
}

} // namespace quill::fuzz
