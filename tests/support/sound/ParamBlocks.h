#pragma once
// Parameter blocks of the built-in effects, written by the tools' writer.

#include "tools/sound/SndEffectParamBlocks.h"

namespace quill::test {

using quill::tools::DelayBlock;
using quill::tools::EQBandBlock;
using quill::tools::EQBlock;
using quill::tools::LimiterBlock;
using quill::tools::ModalBlock;
using quill::tools::ModalModeBlock;
using quill::tools::ReverbBlock;

} // namespace quill::test
