/*
 * Reads one source record from an item body in file order, where the plug-in type and the stream
 * type decide which fields are present. The record's flags byte and those two types are then
 * combined into the parsed flag word. On an error the output may be partly filled, so callers
 * should use it only after SND_Success.
 */
#include "sound/core/banks/SndSourceRecord.h"

#include <span>

#include "sound/core/banks/SndBankFormat.h"

SNDRESULT SndSourceRecord::LoadSource(plat::ByteReader& body, SndSourceRecord& out) {
  // Clears a reused record, since the flags below are only OR-ed in and some fields are not read
  // for every kind.
  out = SndSourceRecord{};
  if (!body.U32(out.pluginID) || !body.U32(out.streamType)) {
    return SND_ShortBankRead;
  }
  const uint32_t pluginType = out.pluginID & kSndPluginTypeMask;
  const bool isPlugin = pluginType == kSndPluginTypeSource || pluginType == kSndPluginTypeMotionSource;
  if (pluginType != kSndPluginTypeNone && pluginType != kSndPluginTypeCodec && !isPlugin) {
    return SND_Fail;
  }
  if (pluginType == kSndPluginTypeCodec && out.streamType > kSndStreamTypePrefetch) {
    return SND_Fail;
  }
  if (!body.U32(out.sourceID) || !body.U32(out.fileID)) {
    return SND_ShortBankRead;
  }
  // A file-streamed record holds no offset and size words; reading them anyway would take the
  // flags byte and what follows for them. Both stay 0 then.
  if (out.streamType != kSndStreamTypeFile && (!body.U32(out.offset) || !body.U32(out.size))) {
    return SND_ShortBankRead;
  }
  uint8_t flagsByte = 0;
  if (!body.U8(flagsByte)) {
    return SND_ShortBankRead;
  }
  if ((flagsByte & kSndSourceRecordLanguage) != 0) {
    out.flags |= kSndSourceLanguageSpecific;
  }
  if (out.streamType == kSndStreamTypePrefetch) {
    out.flags |= kSndSourcePrefetch;
  }
  if (pluginType == kSndPluginTypeCodec) {
    out.flags |= kSndSourceCodec;
    // Set for codec media wholly in the bank; a prefetch source gets the prefetch flag instead.
    if (out.streamType == kSndStreamTypeBank) {
      out.flags |= kSndSourceInMemory;
    }
  }
  if ((flagsByte & kSndSourceRecordCarried) != 0) {
    out.flags |= kSndSourceCarriedBit;
  }
  if (isPlugin) {
    std::span<const uint8_t> params;
    if (!body.U32(out.paramSize) || !body.View(out.paramSize, params)) {
      return SND_ShortBankRead;
    }
    out.params = params.data();
  }
  return SND_Success;
}
