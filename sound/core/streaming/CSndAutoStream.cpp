/*
 * Keeps a file buffered ahead of its reader. PrepareTransfer picks the next file position and
 * appends a record to the issue list; Update takes the outcome, and Promote moves finished records
 * to the ready list in issue order. GetBuffer hands records out from there and ReleaseBuffer gives
 * the oldest back, so handed-out records form the front of the ready list. Both lists and the read
 * position are guarded by streamLock_. A change to what is buffered ahead is followed by Recount,
 * then UpdateSignal, which compares the new count with the target.
 */
#include "sound/core/streaming/CSndAutoStream.h"

#include <algorithm>
#include <numeric>

namespace {

// A throughput below 1 byte per millisecond (or none at all) counts as 1.
float ClampedThroughput(float throughput) {
  return throughput >= 1.0f ? throughput : 1.0f;
}

// The state is only part of the status word, so it is masked out before comparing; writers
// likewise replace just those bits and keep the rest.
bool Cancelled(const SndTransferRecord& record) {
  return (record.status & kSndTransferStateMask) == kSndTransferCancelled;
}

uint64_t EndOf(const SndTransferRecord& record) {
  return record.position + record.size;
}

} // namespace

CSndAutoStream::CSndAutoStream(ISndStreamDevice* device, const SndFileDesc& desc, uint32_t cacheKey)
    : CSndStmTask(device, desc, true), cacheKey_(cacheKey) {}

SNDRESULT CSndAutoStream::SetUp(SndOpenRecord* openRecord, const SndAutoStmHeuristics& heuristics,
                                const SndAutoStmBufSettings* bufferSettings) {
  const plat::CriticalSectionLock held(streamLock_);
  const SNDRESULT common = SetUpCommon(openRecord);
  if (common != SND_Success) {
    return common;
  }
  heuristics_ = heuristics;
  heuristics_.throughput = ClampedThroughput(heuristics_.throughput);
  heuristics_.minNumBuffers = std::max<uint8_t>(heuristics_.minNumBuffers, 1);
  // Rounded down so that a transfer wrapping to the loop start begins on a block boundary: with
  // blocks of 2048, a start of 5000 becomes 4096.
  heuristics_.loopStart -= heuristics_.loopStart % blockSize_;
  priority_ = heuristics_.priority;
  // The loop end can be clipped only against a known file size; when the file is not open yet,
  // that is left to OnFileOpened.
  if (fileOpen_) {
    OnFileOpened();
  }
  if (bufferSettings != nullptr) {
    givenSettings_ = *bufferSettings;
    hasGivenSettings_ = true;
  }
  const SNDRESULT result = ComputeBufferSettings(hasGivenSettings_ ? &givenSettings_ : nullptr);
  if (result != SND_Success) {
    toBeDestroyed_ = true;
    // The file stays with the caller, who closes it.
    fileOpen_ = false;
    openRecord_ = nullptr;
    return result;
  }
  UpdateSignal();
  return SND_Success;
}

// Works out the transfer size, the smallest acceptable buffer and the block both are multiples of.
// Members are written only after the checks have passed, so a failed call leaves the previous
// settings in place.
SNDRESULT CSndAutoStream::ComputeBufferSettings(const SndAutoStmBufSettings* settings) {
  const uint32_t granularity = device_->Granularity();
  if (settings == nullptr) {
    transferSize_ = granularity - granularity % blockSize_;
    minBufferSize_ = blockSize_;
    bufferBlockSize_ = blockSize_;
    return SND_Success;
  }
  uint64_t blockSize = blockSize_;
  if (settings->blockSize != 0) {
    // Buffers must suit both the client's block and the file's, hence the least common multiple:
    // 768 and 512 give 1536. The 64-bit operands keep the result from wrapping before it is
    // compared with the granularity.
    blockSize = std::lcm(uint64_t{settings->blockSize}, uint64_t{blockSize_});
  }
  if (blockSize > granularity) {
    return SND_Fail;
  }
  const auto block = static_cast<uint32_t>(blockSize);
  // An explicit buffer size fixes both the transfer size and the minimum, and minBufferSize is
  // then ignored.
  if (settings->bufferSize != 0) {
    if (settings->bufferSize % block != 0 || settings->bufferSize > granularity) {
      return SND_Fail;
    }
    transferSize_ = settings->bufferSize;
    minBufferSize_ = settings->bufferSize;
  } else {
    // The transfer is rounded down and the minimum up to whole blocks. With a granularity of
    // 16384, a block of 1536 and a minimum of 4000, the transfer is 15360 and the minimum 4608.
    const uint32_t transfer = granularity - granularity % block;
    const uint64_t minimal = (uint64_t{settings->minBufferSize} + block - 1) / block * block;
    if (minimal > transfer) {
      return SND_Fail;
    }
    transferSize_ = transfer;
    minBufferSize_ = static_cast<uint32_t>(minimal);
  }
  bufferBlockSize_ = block;
  return SND_Success;
}

void CSndAutoStream::OnFileOpened() {
  const auto fileSize = static_cast<uint64_t>(desc_.fileSize);
  if (heuristics_.loopEnd > fileSize) {
    heuristics_.loopEnd = static_cast<uint32_t>(fileSize);
  }
}

void CSndAutoStream::Destroy() {
  streamLock_.Enter();
  if (device_ == nullptr) {
    // Its device has gone: nobody else can reach it, the owner frees it.
    streamLock_.Leave();
    Free();
    return;
  }
  running_ = false;
  // This takes back the handed-out buffers too, so the client's pointers end here. Transfers still
  // running are only marked cancelled, and Update releases their records when they end.
  ReleaseReady();
  CancelPending();
  // Marked only now, so that the I/O thread cannot free it while this call still runs.
  toBeDestroyed_ = true;
  Recount();
  UpdateSignal();
  streamLock_.Leave();
}

void CSndAutoStream::GetInfo(SndStreamInfo& out) {
  FillInfo(out);
}

void CSndAutoStream::GetHeuristics(SndAutoStmHeuristics& out) {
  const plat::CriticalSectionLock held(streamLock_);
  out = heuristics_;
  out.priority = priority_;
}

SNDRESULT CSndAutoStream::SetHeuristics(const SndAutoStmHeuristics& heuristics) {
  if (heuristics.priority < kSndMinPriority || heuristics.priority > kSndMaxPriority) {
    return SND_InvalidParameter;
  }
  const plat::CriticalSectionLock held(streamLock_);
  if (error_ || device_ == nullptr) {
    return SND_Fail;
  }
  if (heuristics.loopStart != heuristics_.loopStart || heuristics.loopEnd != heuristics_.loopEnd) {
    const uint32_t oldEnd = heuristics_.loopEnd;
    const uint32_t newEnd = heuristics.loopEnd;
    // The earlier of the two loop ends, where 0 means no loop: from there on, the buffered data
    // follows the old loop. Going from no loop to 30000 gives 30000; from 30000 to 20000 gives
    // 20000.
    const uint32_t cut = oldEnd == 0 ? newEnd : (newEnd == 0 ? oldEnd : std::min(oldEnd, newEnd));
    if (cut != 0) {
      SndTransferRecord* first = NextReady();
      // Buffers ending before the cut stay valid under both loops. With a cut at 30000, one
      // covering 0 to 16384 stays, and one covering 16384 to 32768 goes along with everything
      // after it.
      while (first != nullptr && EndOf(*first) < cut) {
        first = first->next;
      }
      // Noted before DropFrom, which gives the record back. If a ready buffer went, every issued
      // transfer comes after the gap and must go too; otherwise only those from the first one
      // reaching the cut.
      const bool dropped = first != nullptr;
      DropFrom(first);
      CancelIssuedFrom(dropped ? issuedHead_
                               : FirstIssued([cut](const SndTransferRecord& r) { return EndOf(r) >= cut; }));
    }
    heuristics_.loopStart = heuristics.loopStart - heuristics.loopStart % blockSize_;
    heuristics_.loopEnd = heuristics.loopEnd;
    if (fileOpen_) {
      OnFileOpened();
    }
  }
  heuristics_.throughput = ClampedThroughput(heuristics.throughput);
  heuristics_.minNumBuffers = std::max<uint8_t>(heuristics.minNumBuffers, 1);
  heuristics_.priority = heuristics.priority;
  priority_ = heuristics.priority;
  Recount();
  UpdateSignal();
  return SND_Success;
}

SNDRESULT CSndAutoStream::SetMinimalBufferSize(uint32_t minBufferSize) {
  const plat::CriticalSectionLock held(streamLock_);
  if (error_ || device_ == nullptr) {
    return SND_Fail;
  }
  const uint32_t oldMinimal = minBufferSize_;
  // Works on a copy, so the remembered settings change only once the new minimum has been
  // accepted. A refused minimum puts the stream in its error state.
  SndAutoStmBufSettings settings = hasGivenSettings_ ? givenSettings_ : SndAutoStmBufSettings{};
  settings.minBufferSize = minBufferSize;
  if (ComputeBufferSettings(&settings) != SND_Success) {
    EnterError();
    UpdateSignal();
    return SND_Fail;
  }
  givenSettings_ = settings;
  hasGivenSettings_ = true;
  // Buffers already read can be too small only when the minimum grows. The first short one takes
  // all later data with it, because the client must get the file without gaps.
  if (minBufferSize_ > oldMinimal) {
    SndTransferRecord* first = NextReady();
    while (first != nullptr && first->size >= minBufferSize_) {
      first = first->next;
    }
    const bool dropped = first != nullptr;
    DropFrom(first);
    const uint32_t minimal = minBufferSize_;
    CancelIssuedFrom(dropped ? issuedHead_ : FirstIssued([minimal](const SndTransferRecord& r) {
      return r.size < minimal;
    }));
  }
  Recount();
  UpdateSignal();
  return SND_Success;
}

SNDRESULT CSndAutoStream::SetStreamName(const char16_t* name) {
  const plat::CriticalSectionLock held(streamLock_);
  return SetName(name);
}

uint32_t CSndAutoStream::GetBlockSize() {
  return blockSize_;
}

SNDRESULT CSndAutoStream::QueryBufferingStatus(uint32_t& outBytes) {
  outBytes = 0;
  const plat::CriticalSectionLock held(streamLock_);
  if (error_ || device_ == nullptr) {
    return SND_Fail;
  }
  outBytes = ReadyBytesNotHandedOut();
  // Nothing more is coming when the stream is not signalled and its count does not exceed the
  // ready bytes. The count leaves out bytes past a loop end, so it can be lower than the ready
  // bytes, not just equal.
  if ((!signalled_ && bufferedBytes_ <= outBytes) || device_->AutoStreamsHeld()) {
    return SND_NoMoreData;
  }
  return numReady_ > numHandedOut_ ? SND_DataReady : SND_NoDataReady;
}

uint32_t CSndAutoStream::GetNominalBuffering() {
  const plat::CriticalSectionLock held(streamLock_);
  if (device_ == nullptr) {
    return 0;
  }
  const float nominal = device_->TargetBufferingLength() * heuristics_.throughput;
  // Beyond 32 bits the conversion would be undefined: the most a count can say.
  return nominal < 4294967296.0f ? static_cast<uint32_t>(nominal) : UINT32_MAX;
}

SNDRESULT CSndAutoStream::Start() {
  const plat::CriticalSectionLock held(streamLock_);
  if (error_ || device_ == nullptr) {
    return SND_Fail;
  }
  if (running_) {
    return SND_Success;
  }
  running_ = true;
  UpdateSignal();
  device_->ReleaseHeldAuto();
  Stamp();
  return SND_Success;
}

SNDRESULT CSndAutoStream::Stop() {
  const plat::CriticalSectionLock held(streamLock_);
  // Buffers the client holds stay valid, and position_ is left alone, so a later Start resumes
  // reading right after the last buffer handed out.
  running_ = false;
  CancelPending();
  DropFrom(NextReady());
  Recount();
  UpdateSignal();
  return SND_Success;
}

uint64_t CSndAutoStream::GetPosition(bool* endOfFile) {
  const plat::CriticalSectionLock held(streamLock_);
  // While the client holds buffers, this is the start of the oldest one, not the read position:
  // with one buffer of 0 to 16384 handed out, position_ is 16384 but 0 is reported.
  const uint64_t position = readyHead_ != nullptr ? readyHead_->position : position_;
  if (endOfFile != nullptr) {
    *endOfFile = position >= static_cast<uint64_t>(desc_.fileSize);
  }
  return position;
}

SNDRESULT CSndAutoStream::SetPosition(int64_t offset, SndMoveMethod method, int64_t* realOffset) {
  const plat::CriticalSectionLock held(streamLock_);
  if (error_ || device_ == nullptr) {
    return SND_Fail;
  }
  const SNDRESULT moved = MovedPosition(offset, method, position_, position_, realOffset);
  if (moved != SND_Success) {
    return moved;
  }
  SndTransferRecord* const next = NextReady();
  // A move to exactly where the next ready buffer starts keeps the read-ahead. Any other target
  // drops the ready buffers, and with none left the issued transfers are cancelled as well, so
  // reading restarts at position_.
  if (next != nullptr && next->position != position_) {
    DropFrom(next);
  }
  if (NextReady() == nullptr) {
    CancelPending();
  }
  Recount();
  UpdateSignal();
  return SND_Success;
}

SNDRESULT CSndAutoStream::GetBuffer(void*& outBuffer, uint32_t& outSize, bool wait) {
  outBuffer = nullptr;
  outSize = 0;
  const plat::CriticalSectionLock held(streamLock_);
  if (error_ || device_ == nullptr) {
    return SND_Fail;
  }
  SndTransferRecord* record = NextReady();
  if (record == nullptr && wait) {
    // Without a running stream no transfer would be scheduled, so waiting could not end with data.
    if (!running_) {
      return SND_Fail;
    }
    // Besides data, an error or the loss of the device, the wait ends when the stream is not
    // signalled and nothing is buffered or on its way, as after a Stop from another thread.
    WaitUntil([this]() REQUIRES(streamLock_) {
      return NextReady() != nullptr || error_ || device_ == nullptr || (!signalled_ && bufferedBytes_ == 0);
    });
    if (error_ || device_ == nullptr) {
      return SND_Fail;
    }
    record = NextReady();
  }
  if (record != nullptr && record->position != position_) {
    // The client moved: what was buffered ahead, loop included, no longer follows.
    heuristics_.loopEnd = 0;
    DropFrom(record);
    Recount();
    UpdateSignal();
    record = nullptr;
  }
  if (record != nullptr) {
    ++numHandedOut_;
    outBuffer = record->buffer->address + record->dataOffset;
    outSize = record->size;
    position_ += record->size;
    // The whole buffer is handed out even if it runs past the loop end; only the position wraps.
    // With a loop from 4096 to 30000, a buffer ending at 32768 moves it to 4096, where the next
    // transfer was placed as well.
    if (heuristics_.loopEnd != 0 && position_ >= heuristics_.loopEnd) {
      position_ = heuristics_.loopStart;
    }
    Recount();
    UpdateSignal();
  }
  // The last buffer of the file is returned together with SND_NoMoreData, so a caller must look at
  // outBuffer and not take that result to mean there is no data.
  const bool atEnd = endOfFile_ && position_ >= static_cast<uint64_t>(desc_.fileSize);
  if (atEnd) {
    return SND_NoMoreData;
  }
  return record != nullptr ? SND_DataReady : SND_NoDataReady;
}

SNDRESULT CSndAutoStream::ReleaseBuffer() {
  const plat::CriticalSectionLock held(streamLock_);
  if (numHandedOut_ == 0 || device_ == nullptr) {
    return SND_Fail;
  }
  // Buffers go back in the order they were handed out, since the oldest is the list head. No
  // Recount is needed: bufferedBytes_ already left this one out when GetBuffer handed it over.
  SndTransferRecord* const record = readyHead_;
  readyHead_ = record->next;
  if (readyHead_ == nullptr) {
    readyTail_ = nullptr;
  }
  --numReady_;
  --numHandedOut_;
  device_->ReleaseTransfer(record);
  UpdateSignal();
  return SND_Success;
}

float CSndAutoStream::EffectiveDeadline(int64_t) const {
  // The time the buffered data lasts: 96000 bytes at 48 bytes per millisecond give 2000. The
  // throughput is clamped to at least 1, so this cannot divide by zero.
  return static_cast<float>(bufferedBytes_) / heuristics_.throughput;
}

SndTransferRecord* CSndAutoStream::PrepareTransfer(SndTransferInfo& info, void*& buffer,
                                                   bool& needsTransfer) {
  needsTransfer = false;
  if (!needsScheduling_ || toBeDestroyed_ || error_) {
    return nullptr;
  }
  const uint64_t position = NextTransferPosition();
  uint32_t size = transferSize_;
  // Before the file is open its size is not relied on and a full transfer is requested. Afterwards
  // the last one is cut: at position 32768 of a 40000-byte file, 7232 bytes remain.
  if (fileOpen_) {
    const auto fileSize = static_cast<uint64_t>(desc_.fileSize);
    if (position >= fileSize) {
      UpdateSignal();
      return nullptr;
    }
    size = static_cast<uint32_t>(std::min<uint64_t>(size, fileSize - position));
  }
  const SndBufferRequest request{cacheKey_, position, size, minBufferSize_, bufferBlockSize_};
  bool cached = false;
  SndTransferRecord* const record = device_->AcquireAutoTransfer(request, cached);
  // Without a record nothing has been linked or counted yet, so the stream can simply be asked
  // again later.
  if (record == nullptr) {
    return nullptr;
  }
  // A record whose data was cached also enters as pending and counts as in flight. It reaches the
  // client only through Update, in its turn behind older transfers.
  record->status = kSndTransferPending;
  record->next = nullptr;
  (issuedTail_ == nullptr ? issuedHead_ : issuedTail_->next) = record;
  issuedTail_ = record;
  ++numInFlight_;
  info.filePosition = uint64_t{desc_.startBlock} * desc_.blockSize + position;
  info.bufferSize = device_->Granularity();
  // Taken from the record, not from the request, because later positions and counts are derived
  // from the record's size.
  info.requestedSize = record->size;
  buffer = record->buffer->address + record->dataOffset;
  needsTransfer = !cached;
  Recount();
  UpdateSignal();
  Stamp();
  return record;
}

void CSndAutoStream::Update(SndTransferRecord* record, SNDRESULT result, bool ranTransfer) {
  const plat::CriticalSectionLock held(streamLock_);
  busy_ = false;
  if (record != nullptr) {
    --numInFlight_;
    // Done even for a cancelled record, since the buffer's data is complete all the same, and
    // before the record may be released below.
    if (result == SND_Success && ranTransfer) {
      device_->CompleteBuffer(record->buffer, record->size);
    }
    if (result == SND_Success && !Cancelled(*record) && !toBeDestroyed_ && !error_) {
      // It waits in the issue order until every older transfer has come.
      record->status = (record->status & ~kSndTransferStateMask) | kSndTransferReady;
    } else {
      // Unlinked first, because the issue list runs through the records themselves and must not
      // lead to one that was given back.
      Unissue(record);
      device_->ReleaseTransfer(record);
      if (result != SND_Success && result != SND_TransferCancelled) {
        EnterError();
      }
    }
    Promote();
  } else if (result != SND_Success && result != SND_TransferCancelled) {
    EnterError(); // the file could not be opened
  }
  Recount();
  UpdateSignal();
}

void CSndAutoStream::Promote() {
  SndTransferRecord* previous = nullptr;
  for (SndTransferRecord* record = issuedHead_; record != nullptr;) {
    SndTransferRecord* const next = record->next;
    const uint32_t state = record->status & kSndTransferStateMask;
    if (state == kSndTransferPending) {
      // An older transfer is still running, so finished ones behind it wait. If the second of two
      // ends first, it stays here until the first is done, and then both move.
      return;
    }
    if (state == kSndTransferCancelled) {
      // No data of it reaches the client; it leaves when its transfer ends.
      previous = record;
      record = next;
      continue;
    }
    (previous == nullptr ? issuedHead_ : previous->next) = next;
    if (issuedTail_ == record) {
      issuedTail_ = previous;
    }
    record->next = nullptr;
    (readyTail_ == nullptr ? readyHead_ : readyTail_->next) = record;
    readyTail_ = record;
    ++numReady_;
    record = next;
  }
}

// Finds the predecessor by walking the singly linked list, so head and tail stay right wherever
// the record sits. A record that is not in the list changes nothing.
void CSndAutoStream::Unissue(SndTransferRecord* record) {
  SndTransferRecord* previous = nullptr;
  for (SndTransferRecord* it = issuedHead_; it != nullptr; previous = it, it = it->next) {
    if (it == record) {
      (previous == nullptr ? issuedHead_ : previous->next) = it->next;
      if (issuedTail_ == it) {
        issuedTail_ = previous;
      }
      it->next = nullptr;
      return;
    }
  }
}

template <class Pred> SndTransferRecord* CSndAutoStream::FirstIssued(Pred cancels) const {
  for (SndTransferRecord* record = issuedHead_; record != nullptr; record = record->next) {
    if (!Cancelled(*record) && cancels(*record)) {
      return record;
    }
  }
  return nullptr;
}

void CSndAutoStream::CancelIssuedFrom(SndTransferRecord* from) {
  for (SndTransferRecord* record = from; record != nullptr;) {
    // Read now, because Unissue clears the link and the record may be given back.
    SndTransferRecord* const next = record->next;
    if ((record->status & kSndTransferStateMask) == kSndTransferReady) {
      // Its transfer has ended already: nothing else will give it back.
      Unissue(record);
      device_->ReleaseTransfer(record);
    } else {
      // The transfer may still be writing into its buffer, so the record is only marked here.
      // Update unlinks and releases it when the transfer ends, which is also when numInFlight_
      // goes down.
      record->status = (record->status & ~kSndTransferStateMask) | kSndTransferCancelled;
    }
    record = next;
  }
}

void CSndAutoStream::Kill() {
  const plat::CriticalSectionLock held(streamLock_);
  killed_ = true;
  // Clients waiting in GetBuffer wake and get SND_Fail, while buffers already handed out can still
  // be returned through ReleaseBuffer.
  EnterError();
  UpdateSignal();
}

// Skips the handed-out records at the front of the ready list; null when the client holds every
// ready buffer or there is none.
SndTransferRecord* CSndAutoStream::NextReady() const {
  SndTransferRecord* record = readyHead_;
  for (uint32_t i = 0; i < numHandedOut_ && record != nullptr; ++i) {
    record = record->next;
  }
  return record;
}

uint32_t CSndAutoStream::CountedBytes(const SndTransferRecord& record) const {
  const uint32_t loopEnd = heuristics_.loopEnd;
  if (loopEnd == 0) {
    return record.size;
  }
  if (record.position >= loopEnd) {
    return 0;
  }
  // Only bytes before the loop end count towards the target: with a loop end of 30000, a record
  // covering 16384 to 32768 counts 13616.
  return static_cast<uint32_t>(std::min<uint64_t>(EndOf(record), loopEnd) - record.position);
}

uint32_t CSndAutoStream::ReadyBytesNotHandedOut() const {
  uint32_t bytes = 0;
  for (const SndTransferRecord* record = NextReady(); record != nullptr; record = record->next) {
    bytes += record->size;
  }
  return bytes;
}

// The newest data decides: the last live issued transfer, else the last ready buffer, else the
// read position. Cancelled records are passed over, as their data never reaches the client.
uint64_t CSndAutoStream::EndOfBufferedData() const {
  const SndTransferRecord* lastLive = nullptr;
  for (const SndTransferRecord* record = issuedHead_; record != nullptr; record = record->next) {
    if (!Cancelled(*record)) {
      lastLive = record;
    }
  }
  if (lastLive != nullptr) {
    return EndOf(*lastLive);
  }
  // The tail is taken only when it has not been handed out; otherwise position_ already stands
  // after it, wrapped to the loop start if need be.
  if (numReady_ > numHandedOut_) {
    return EndOf(*readyTail_);
  }
  return position_;
}

uint64_t CSndAutoStream::NextTransferPosition() const {
  const uint64_t position = EndOfBufferedData();
  if (heuristics_.loopEnd != 0 && position >= heuristics_.loopEnd) {
    return heuristics_.loopStart;
  }
  return position;
}

void CSndAutoStream::DropFrom(SndTransferRecord* from) {
  if (from == nullptr) {
    return;
  }
  SndTransferRecord* previous = nullptr;
  // The walk has no null check: `from` must be in the ready list. It must also lie past the
  // handed-out records, so that numHandedOut_ stays correct.
  for (SndTransferRecord* it = readyHead_; it != from; it = it->next) {
    previous = it;
  }
  (previous == nullptr ? readyHead_ : previous->next) = nullptr;
  readyTail_ = previous;
  while (from != nullptr) {
    SndTransferRecord* const next = from->next;
    --numReady_;
    device_->ReleaseTransfer(from);
    from = next;
  }
}

// Counts what lies ahead of the client, including live transfers still under way; otherwise the
// device would be asked again for data it is already fetching.
void CSndAutoStream::Recount() {
  uint32_t bytes = 0;
  for (const SndTransferRecord* record = NextReady(); record != nullptr; record = record->next) {
    bytes += CountedBytes(*record);
  }
  for (const SndTransferRecord* record = issuedHead_; record != nullptr; record = record->next) {
    if (!Cancelled(*record)) {
      bytes += CountedBytes(*record);
    }
  }
  bufferedBytes_ = bytes;
}

void CSndAutoStream::UpdateSignal() {
  // Past the end of a looped file too when the loop starts beyond it: no transfer could
  // ever start there, and a stream left waiting for one would hold its reader for ever.
  if (fileOpen_ && NextTransferPosition() >= static_cast<uint64_t>(desc_.fileSize)) {
    endOfFile_ = true;
    needsScheduling_ = false;
  } else {
    endOfFile_ = false;
    needsScheduling_ = running_ && !toBeDestroyed_ && !error_ && device_ != nullptr;
  }
  // Length times throughput gives bytes: 250 milliseconds at 48 bytes each ask for 12000, and the
  // stream stays signalled while less than that is buffered.
  const float target = device_ != nullptr ? device_->TargetBufferingLength() * heuristics_.throughput : 0.0f;
  SetSignalled((needsScheduling_ && target > static_cast<float>(bufferedBytes_)) || CanGo());
  // A client waiting in GetBuffer rechecks after every change: a Stop or a move to the
  // end from another thread leaves it nothing more to wait for, with no transfer left to
  // wake it.
  WakeWaiters();
}

void CSndAutoStream::ReleaseReady() {
  while (readyHead_ != nullptr) {
    SndTransferRecord* const record = readyHead_;
    readyHead_ = record->next;
    device_->ReleaseTransfer(record);
  }
  readyTail_ = nullptr;
  numReady_ = 0;
  // Cleared with the list, so that a late ReleaseBuffer fails instead of reaching for a record
  // that is gone.
  numHandedOut_ = 0;
}

void CSndAutoStream::ReleaseDeviceResources() {
  ReleaseReady();
  // Called only once no transfer is in flight: nothing is left issued but to be safe.
  while (issuedHead_ != nullptr) {
    SndTransferRecord* const record = issuedHead_;
    issuedHead_ = record->next;
    device_->ReleaseTransfer(record);
  }
  issuedTail_ = nullptr;
  bufferedBytes_ = 0;
}

// Sets flags only. The callers here run UpdateSignal afterwards, which ends scheduling and wakes
// waiting clients.
void CSndAutoStream::EnterError() {
  error_ = true;
  running_ = false;
}
