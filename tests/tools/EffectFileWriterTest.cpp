/*
 * Describes an effect in memory, writes it as text with the tool's writer, and parses that text
 * with the platform's own effect parser. The description that comes back is then compared with the
 * one that went in. Writer and reader are thus held to one format, and a change to either that the
 * other does not follow fails here.
 */
#include "tools/formats/EffectFileWriter.h"

#include "platform/gfx/EffectParser.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

namespace {

using plat::gfx::EffectDesc;
using plat::gfx::EffectParamType;

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(EffectFileWriterTest, WhatItWritesReadsBackAsItWasDescribed) {
  EffectDesc desc;
  // The third value is the array size, and 0 marks a parameter that is not an array. An array's
  // initial values lie flat, so the two Float2 elements of "tint" take four floats.
  desc.params = {{"gWVP", EffectParamType::Float4x4, 0},
                 {"worldMatrixArray", EffectParamType::Float4x3, 60},
                 {"gLightPosition", EffectParamType::Float3, 0},
                 {"gamma", EffectParamType::Float, 0},
                 {"rur1", EffectParamType::Texture, 0},
                 // Initial values that only their shortest exact spelling reads back as.
                 {"saturation", EffectParamType::Float, 0, {0.1f}},
                 {"tint", EffectParamType::Float2, 2, {1.0f / 3.0f, -2.5e-7f, 1e20f, 0.0f}}};
  // Both passes of the second technique share SkinVS, and all three passes share FS, so the passes
  // name three different stages between them.
  desc.techniques = {{"Basic", {{"P0", "VS", "FS"}}},
                     {"SmoothSkinnedAnimation", {{"Skin", "SkinVS", "FS"}, {"Outline", "SkinVS", "FS"}}}};
  // One body given as opaque text (without its last line break); the others empty.
  desc.stages = {{"FS", "#version 330 core\nout vec4 color;\nvoid main() { color = vec4(1.0); }", 0}};

  const std::string text = tools::WriteEffectFile(desc);
  EffectDesc read;
  std::string errors;
  // The text goes into the failure message because a parse error means little without it.
  ASSERT_EQ(plat::gfx::ParseEffect(Bytes(text), "written.fx", &read, &errors), plat::gfx::GfxResult::Ok)
      << errors << "\n"
      << text;

  ASSERT_EQ(read.params.size(), desc.params.size());
  for (std::size_t i = 0; i < desc.params.size(); ++i) {
    EXPECT_EQ(read.params[i].name, desc.params[i].name);
    EXPECT_EQ(read.params[i].type, desc.params[i].type) << desc.params[i].name;
    EXPECT_EQ(read.params[i].arraySize, desc.params[i].arraySize) << desc.params[i].name;
    // Compared exactly, without a tolerance: a float printed with too few digits fails.
    EXPECT_EQ(read.params[i].initial, desc.params[i].initial) << desc.params[i].name;
  }
  ASSERT_EQ(read.techniques.size(), 2u);
  EXPECT_EQ(read.techniques[1].name, "SmoothSkinnedAnimation");
  ASSERT_EQ(read.techniques[1].passes.size(), 2u);
  EXPECT_EQ(read.techniques[1].passes[1].name, "Outline");
  EXPECT_EQ(read.techniques[1].passes[1].vertexStage, "SkinVS");
  // The described stage comes first, then the ones only the passes name, in order of first use and
  // once each: FS, VS, SkinVS.
  ASSERT_EQ(read.stages.size(), 3u);
  EXPECT_EQ(read.stages[0].name, "FS");
  // The body was given without a last line break and reads back with one.
  EXPECT_EQ(read.stages[0].source, desc.stages[0].source + "\n");
  EXPECT_EQ(read.stages[1].name, "VS");
  EXPECT_EQ(read.stages[1].source, "");
  EXPECT_EQ(read.stages[2].name, "SkinVS");
}

} // namespace
