/*
 * Turns a whole in-memory Ogg stream into a list of packets and back, with libogg doing the page
 * framing. Reading gives all the bytes to the sync layer at once, pulls pages out of it, feeds
 * those with the first page's serial number to a stream state and drains the finished packets
 * after each page. Whether the stream was complete is judged after the loop, from the bytes the
 * sync layer still holds and the last packet's end flag. Writing flushes after each packet, so
 * that no two packets share a page.
 */
#include "tools/vorbis/OggPackets.h"

#include <cstring>
#include <limits>

#include <ogg/ogg.h>

namespace tools {
namespace {

constexpr char kNotOgg[] = "not an Ogg stream";

} // namespace

bool ReadOggPackets(std::span<const uint8_t> ogg, std::vector<OggPacket>& packets, std::string& error) {
  packets.clear();
  // The library asks for no buffer at all for an empty input, which reads as a failed
  // allocation.
  if (ogg.empty()) {
    error = kNotOgg;
    return false;
  }
  // The library counts bytes in a signed long, which has only 32 bits on some platforms.
  if (ogg.size() > static_cast<std::size_t>(std::numeric_limits<long>::max())) {
    error = "the stream is too large";
    return false;
  }
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(ogg.size()));
  if (buffer == nullptr) {
    error = "out of memory";
    ogg_sync_clear(&sync);
    return false;
  }
  std::memcpy(buffer, ogg.data(), ogg.size());
  ogg_sync_wrote(&sync, static_cast<long>(ogg.size()));
  ogg_stream_state stream;
  bool streamStarted = false;
  ogg_page page;
  bool ok = true;
  while (ok) {
    const int got = ogg_sync_pageout(&sync, &page);
    if (got == 0) {
      break;
    }
    if (got < 0) {
      continue; // resynchronised past garbage
    }
    if (!streamStarted) {
      // The serial number is known only once a page has arrived, so the stream state starts here
      // and streamStarted tells the clean-up whether there is one to clear.
      ogg_stream_init(&stream, ogg_page_serialno(&page));
      streamStarted = true;
    }
    if (ogg_page_serialno(&page) != stream.serialno) {
      continue; // only the first logical stream
    }
    if (ogg_stream_pagein(&stream, &page) != 0) {
      error = "bad Ogg page";
      ok = false;
      break;
    }
    ogg_packet packet;
    for (;;) {
      const int out = ogg_stream_packetout(&stream, &packet);
      if (out == 0) {
        break;
      }
      if (out < 0) {
        error = "a packet is missing from the Ogg stream";
        ok = false;
        break;
      }
      OggPacket p;
      // The library's packet points into the stream state's own buffer, which later pages reuse,
      // so the bytes are copied out.
      p.bytes.assign(packet.packet, packet.packet + packet.bytes);
      p.granule = packet.granulepos;
      p.number = packet.packetno;
      p.beginOfStream = packet.b_o_s != 0;
      p.endOfStream = packet.e_o_s != 0;
      packets.push_back(std::move(p));
    }
  }
  // Bytes the sync layer still holds began a page that never ended.
  const long unfinished = sync.fill - sync.returned;
  if (streamStarted) {
    ogg_stream_clear(&stream);
  }
  // Clearing zeroes the fill and returned counters, so the unfinished count has to be taken before
  // this.
  ogg_sync_clear(&sync);
  if (!ok) {
    return false;
  }
  if (!streamStarted) {
    error = kNotOgg;
    return false;
  }
  if (unfinished > 0) {
    error =
        "the stream is cut short: its last " + std::to_string(unfinished) + " bytes are not a whole Ogg page";
    return false;
  }
  if (packets.empty()) {
    error = "no Ogg packet found";
    return false;
  }
  if (!packets.back().endOfStream) {
    error = "the stream is cut short: no page ends it";
    return false;
  }
  return true;
}

std::vector<uint8_t> WriteOggPackets(const std::vector<OggPacket>& packets) {
  std::vector<uint8_t> out;
  ogg_stream_state stream;
  ogg_stream_init(&stream, 0x51554C4C);
  auto append = [&out](const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  };
  for (const OggPacket& p : packets) {
    ogg_packet packet{};
    packet.packet = const_cast<unsigned char*>(p.bytes.data());
    packet.bytes = static_cast<long>(p.bytes.size());
    packet.b_o_s = p.beginOfStream ? 1 : 0;
    packet.e_o_s = p.endOfStream ? 1 : 0;
    packet.granulepos = p.granule;
    packet.packetno = p.number;
    ogg_stream_packetin(&stream, &packet);
    ogg_page page;
    // A flush gives out a page even when it is not full. A page holds 255 segments of at most 255
    // bytes, so a packet of 70000 bytes needs 275 segments and takes two rounds.
    while (ogg_stream_flush(&stream, &page) != 0) {
      append(page);
    }
  }
  ogg_stream_clear(&stream);
  return out;
}

} // namespace tools
