/*
 * Lays out the four music items field by field and wraps each body with MakeItem. Segments and the
 * two containers begin with WriteMusicNode, and the containers go on with WriteRules; a track has
 * its own order. The data carries no tags or padding, so the order of the writes is the format.
 * Each list is preceded by its size plus the description's extra count, while only the real
 * entries are written.
 */
#include "tools/sound/SndMusicItems.h"

#include "platform/system/ByteWriter.h"

namespace quill::tools {

namespace {

// The node-base record comes first, then children, grid and stingers. With 3 children and
// extraChildren 2 the count reads 5 and three IDs follow, so a reader trusting the count would
// take the grid's bytes for IDs.
void WriteMusicNode(plat::ByteWriter& writer, const SndMusicNodeDesc& desc, bool feedback) {
  WriteNodeBaseRecord(writer, desc.node, feedback);
  writer.U32(static_cast<uint32_t>(desc.children.size()) + desc.extraChildren);
  for (const uint32_t child : desc.children) {
    writer.U32(child);
  }
  writer.F64(desc.gridPeriodMs).F64(desc.gridOffsetMs).F32(desc.tempo);
  writer.U8(desc.beatsPerBar).U8(desc.beatValue).U8(desc.meterOverride);
  writer.U32(static_cast<uint32_t>(desc.stingers.size()) + desc.extraStingers);
  for (const SndMusicStingerDesc& stinger : desc.stingers) {
    writer.U32(stinger.triggerID).U32(stinger.segmentID).U32(stinger.syncType);
    writer.U32(stinger.dontRepeatMs).U32(stinger.segmentsLookAhead);
  }
}

void WriteFade(plat::ByteWriter& writer, const SndMusicFadeDesc& fade) {
  writer.I32(fade.timeMs).U32(fade.curve).I32(fade.offsetMs);
}

// Every rule takes 79 bytes: the transition segment's ID, fades and flags are written even when
// hasTransitionSegment is 0, so a reader can step from rule to rule without looking at that flag.
void WriteRules(plat::ByteWriter& writer, const std::vector<SndMusicRuleDesc>& rules, uint32_t extra) {
  writer.U32(static_cast<uint32_t>(rules.size()) + extra);
  for (const SndMusicRuleDesc& rule : rules) {
    writer.U32(rule.sourceID).U32(rule.destinationID);
    WriteFade(writer, rule.sourceFade);
    writer.U32(rule.exitSyncType).U8(rule.playPostExit);
    WriteFade(writer, rule.destinationFade);
    writer.U32(rule.destinationWord).U32(rule.jumpTarget).U16(rule.entryType).U8(rule.playPreEntry);
    writer.U8(rule.hasTransitionSegment).U32(rule.transitionSegmentID);
    WriteFade(writer, rule.transitionFadeIn);
    WriteFade(writer, rule.transitionFadeOut);
    writer.U8(rule.transitionPreEntry).U8(rule.transitionPostExit);
  }
}

} // namespace

SndBankItemDesc MusicSegmentItem(uint32_t id, const SndMusicSegmentDesc& desc, bool feedback) {
  plat::ByteWriter writer;
  WriteMusicNode(writer, desc.music, feedback);
  writer.F64(desc.durationMs);
  writer.U32(static_cast<uint32_t>(desc.markers.size()) + desc.extraMarkers);
  for (const SndMusicMarkerDesc& marker : desc.markers) {
    writer.U32(marker.markerID).F64(marker.positionMs);
  }
  return MakeItem(SndBankItemType::MusicSegment, id, writer.Data());
}

SndBankItemDesc MusicTrackItem(uint32_t id, const SndMusicTrackDesc& desc, bool feedback) {
  plat::ByteWriter writer;
  // Unlike the other music items, a track starts with its sources and clips; the node-base record
  // comes only after them.
  writer.U32(static_cast<uint32_t>(desc.sources.size()) + desc.extraSources);
  for (const SndSourceDesc& source : desc.sources) {
    WriteSourceRecord(writer, source);
  }
  writer.U32(static_cast<uint32_t>(desc.clips.size()) + desc.extraClips);
  for (const SndMusicClipDesc& clip : desc.clips) {
    writer.U32(clip.subTrack).U32(clip.sourceID);
    writer.F64(clip.playAtMs).F64(clip.beginTrimMs).F64(clip.endTrimMs).F64(clip.sourceDurationMs);
  }
  // The test follows the written count, not the data: no clips with extraClips 1 still writes
  // subTracks, while a count of 0 leaves it out and the node-base record follows at once.
  if (desc.clips.size() + desc.extraClips != 0) {
    writer.U32(desc.subTracks);
  }
  WriteNodeBaseRecord(writer, desc.node, feedback);
  writer.U16(desc.loopCount).U16(desc.loopMin).U16(desc.loopMax);
  writer.U32(desc.trackType).U32(desc.lookAheadMs);
  return MakeItem(SndBankItemType::MusicTrack, id, writer.Data());
}

SndBankItemDesc MusicSwitchItem(uint32_t id, const SndMusicSwitchDesc& desc, bool feedback) {
  plat::ByteWriter writer;
  WriteMusicNode(writer, desc.music, feedback);
  // The rules stand between the common music part and the group fields.
  WriteRules(writer, desc.rules, desc.extraRules);
  writer.U32(desc.groupType).U32(desc.groupID).U32(desc.defaultSwitch).U8(desc.continuePlaying);
  writer.U32(static_cast<uint32_t>(desc.pairs.size()) + desc.extraPairs);
  // Pairs go out in the caller's order, and a repeated switchID is kept.
  for (const SndMusicSwitchPairDesc& pair : desc.pairs) {
    writer.U32(pair.switchID).U32(pair.nodeID);
  }
  return MakeItem(SndBankItemType::MusicSwitchContainer, id, writer.Data());
}

SndBankItemDesc MusicRandomSequenceItem(uint32_t id, const SndMusicRandomSequenceDesc& desc, bool feedback) {
  plat::ByteWriter writer;
  WriteMusicNode(writer, desc.music, feedback);
  WriteRules(writer, desc.rules, desc.extraRules);
  writer.U32(static_cast<uint32_t>(desc.playlist.size()) + desc.extraItems);
  for (const SndMusicPlaylistItemDesc& item : desc.playlist) {
    writer.U32(item.segmentID).U32(item.playlistItemID).U32(item.numChildren).U32(item.groupType);
    // The 0 byte has no field in the description; it keeps shuffle at its place as the last of the
    // item's 24 bytes.
    writer.U16(item.loopCount).U16(item.weight).U16(item.avoidRepeat).U8(0).U8(item.shuffle);
  }
  return MakeItem(SndBankItemType::MusicRandomSequenceContainer, id, writer.Data());
}

} // namespace quill::tools
