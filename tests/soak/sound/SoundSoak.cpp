// The sound soak: the whole engine on its own threads (audio, bank, I/O), over the
// sample tree's banks and banks drawn from the seed, driven from several game threads
// at once by weighted random operations, as games drive it: banks loaded and unloaded
// (by ID, by name, from memory, at once or by callback), events posted on many game
// objects with their callbacks, stops, pauses, resumes, seeks and breaks, states,
// switches and game parameters, objects and listeners moved, objects registered and
// unregistered mid-play, dynamic sequences opened, edited, commanded and closed, and
// the I/O device made late or failing. At the end everything is stopped and unloaded,
// and nothing may be left: no voice, no playing instance, no bank, no medium, no object
// of the index, pools back where they started, and every playing ID posted ended with
// its end callback exactly once.
//
//   quill_soak_sound [--seconds N] [--seed N] [--threads N] [--operations N] [--verbose]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SoakBanks.h"
#include "SoakDevices.h"
#include "SoakRun.h"
#include "platform/system/CodePage.h"
#include "sound/core/api/SoundEngine.h"
#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/banks/CSndBankMgr.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/engine/CSndRegistryMgr.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/streaming/StreamMgr.h"
#include "sound/hierarchy/items/SndHierarchyItemReaders.h"
#include "sound/hierarchy/nodes/CSndSound.h"
#include "sound/hierarchy/transitions/SndHierarchyManagerFactories.h"
#include "sound/music/MusicEngine.h"
#include "sound/pipeline/lower/CSndLEngine.h"
#include "sound/plugins/builtin/SndBuiltinPlugins.h"
#include "support/TempDir.h"
#include "tools/sound/SampleBanks.h"

namespace quill::soak {
namespace {

namespace DS = SND::SoundEngine::DynamicSequence;

constexpr uint32_t kBanks = 6;
constexpr SndGameObjectID kFirstObject = 1000;
// The threads share these sixteen objects, IDs 1000 to 1015, so one thread often posts on an
// object that another is stopping or unregistering.
constexpr uint32_t kObjects = 16;

// What the game threads share: the playing IDs they posted and not yet seen end (an
// hour's IDs would not fit), the end callbacks that came for IDs not handed out (yet),
// the open dynamic sequences. An end that comes again after its ID was done with is an
// end for an ID not handed out, found at the end of the run.
class Ledger {
public:
  // The audio thread may deliver the end callback before PostEvent has returned the ID to its
  // caller, so Posted and Ended can come in either order. Whichever is first creates the entry and
  // the other completes it. Dynamic sequences are entered here too, with event ID 0.
  void Posted(SndPlayingID id, uint32_t eventID) {
    const std::lock_guard lock(m_mutex);
    ++m_posted;
    // A ring of the last 64 IDs: the 65th post overwrites slot 0.
    m_recent[m_next++ % m_recent.size()] = id;
    Entry& entry = m_entries[id];
    entry.posted = true;
    entry.eventID = eventID;
    Settled(id, entry);
  }
  void Ended(SndPlayingID id) {
    const std::lock_guard lock(m_mutex);
    // Creates an entry with `posted` false when the end outruns Posted; it then waits in the map
    // until Posted fills in the rest.
    Entry& entry = m_entries[id];
    ++entry.ends;
    Settled(id, entry);
  }
  // The ID may have ended long ago, or be 0 while fewer than 64 have been posted, so callers must
  // expect an ID that plays nothing.
  SndPlayingID Recent(SoakRandom& random) {
    const std::lock_guard lock(m_mutex);
    return m_recent[random.Below(static_cast<uint32_t>(m_recent.size()))];
  }
  void Opened(SndPlayingID id) {
    const std::lock_guard lock(m_mutex);
    m_sequences.push_back(id);
  }
  // Gives 0 when none is open, and then draws no number, so a thread's later draws depend on
  // timing as well as on its seed. The lock is released on return, so another thread may close the
  // sequence before the caller uses it.
  SndPlayingID AnySequence(SoakRandom& random) {
    const std::lock_guard lock(m_mutex);
    return m_sequences.empty() ? 0 : m_sequences[random.Below(static_cast<uint32_t>(m_sequences.size()))];
  }
  // Removing an ID that is no longer in the list does nothing, which matters when two threads have
  // picked the same sequence to close.
  void Closed(SndPlayingID id) {
    const std::lock_guard lock(m_mutex);
    m_sequences.erase(std::remove(m_sequences.begin(), m_sequences.end(), id), m_sequences.end());
  }
  // Returns a copy, so Run can stop and close sequences without holding m_mutex, which Ended needs
  // when their end callbacks arrive.
  std::vector<SndPlayingID> Sequences() {
    const std::lock_guard lock(m_mutex);
    return m_sequences;
  }
  // Posted IDs without their end yet; IDs that ended but were never handed out.
  size_t Unended(std::string* first = nullptr, SndPlayingID* firstID = nullptr) {
    const std::lock_guard lock(m_mutex);
    if (first != nullptr && !m_entries.empty()) {
      // The map is ordered by ID, so this is the lowest unsettled one. An end without a post
      // leaves firstID at 0, which tells Run not to ask the engine about it.
      const auto& [id, entry] = *m_entries.begin();
      if (firstID != nullptr) {
        *firstID = entry.posted ? id : 0;
      }
      *first = entry.posted ? "playing ID " + std::to_string(id) + " of event " +
                                  std::to_string(entry.eventID) + " never ended"
                            : "an end callback for playing ID " + std::to_string(id) + ", never handed out";
    }
    // Settled erases finished IDs, so what remains is what went wrong or is still playing.
    return m_entries.size();
  }
  // Every ID handed out.
  size_t Count() {
    const std::lock_guard lock(m_mutex);
    return m_posted;
  }

private:
  struct Entry {
    bool posted = false;
    uint32_t eventID = 0;
    uint32_t ends = 0;
  };
  // An ID posted and ended once is done with; one ended twice is a fault at once.
  void Settled(SndPlayingID id, const Entry& entry) {
    // Called with m_mutex held. Post then end, or end then post, reaches posted with one end and
    // the entry goes. Two ends before the post reach a count of 2, which is a fault, and the entry
    // stays in the map.
    if (entry.ends > 1) {
      SoakRecord::Fault("playing ID " + std::to_string(id) + " ended twice");
    } else if (entry.posted && entry.ends == 1) {
      // Erasing invalidates the `entry` reference that the callers passed in, so nothing may read
      // it after this.
      m_entries.erase(id);
    }
  }

  // Guards all the fields below; the game threads, the callbacks and Run reach them at the same
  // time. It is not recursive, so a method holding it must not call another that locks.
  std::mutex m_mutex;
  size_t m_posted = 0;
  std::map<SndPlayingID, Entry> m_entries;
  // Starts as 64 zeros so that Recent can index any slot from the first operation on.
  std::vector<SndPlayingID> m_recent = std::vector<SndPlayingID>(64, 0);
  size_t m_next = 0;
  std::vector<SndPlayingID> m_sequences;
};

// Global because OnCallback is registered with a null cookie and has no other way to reach it.
Ledger g_ledger;

// Shared by posted events and dynamic sequences. The type decides what `info` points to, so a cast
// must match its case. The end of a single sequence item falls to the default branch; the
// sequence's own end comes as EndOfEvent and settles its ledger entry.
void OnCallback(SndCallbackType type, SndCallbackInfo* info) {
  switch (type) {
  case SndCallback_EndOfEvent:
    g_ledger.Ended(static_cast<SndEventCallbackInfo*>(info)->playingID);
    break;
  case SndCallback_Marker: {
    // The label lives as long as the callback: read it through.
    const char* const label = static_cast<SndMarkerCallbackInfo*>(info)->label;
    if (label != nullptr) {
      [[maybe_unused]] const size_t length = std::strlen(label);
    }
    break;
  }
  case SndCallback_Duration: {
    const auto* const duration = static_cast<SndDurationCallbackInfo*>(info);
    if (!std::isfinite(duration->duration) || !std::isfinite(duration->estimatedDuration)) {
      SoakRecord::Fault("a duration callback that is not finite");
    }
    break;
  }
  default:
    break;
  }
}

// Does nothing with the result: passing it selects the callback overloads of the bank and prepare
// calls. Loads may fail under I/O faults, so the soak judges by what is left at the end instead.
void OnBank(SndUniqueID, SNDRESULT, SndMemPoolId, void*) {}

// Read under the engine's lock, which the audio thread holds while it changes them.
struct EngineCounts {
  uint32_t voices = 0;
  uint32_t playing = 0;
  uint32_t banks = 0;
  uint32_t media = 0;
  uint32_t objects = 0;
  // Entries summed over all the index tables, so something left behind in any one of them shows.
  uint32_t indexed = 0;
};

EngineCounts Counts() {
  EngineCounts counts;
  // One hold of the lock covers all six figures, so they describe the same moment and can be
  // compared with each other.
  const plat::CriticalSectionLock lock(g_SndMainLock);
  counts.voices = CSndLEngine::Get().GetNumPlayingVoices() + CSndLEngine::Get().GetNumWaitingVoices();
  counts.playing = g_pPlayingMgr->GetNumItems();
  counts.banks = g_pBankMgr->GetNumBanks();
  counts.media = g_pBankMgr->GetNumMediaEntries();
  counts.objects = g_pRegistryMgr->GetNumObjects();
  for (uint32_t t = 0; t < kSndNumIndexTables; ++t) {
    counts.indexed += g_pIndex->GetTable(static_cast<SndIndexTable>(t)).GetCount();
  }
  return counts;
}

// What the engine still holds for a playing ID that did not end as it should: an item
// kept by its counts (and which records or voices hold them), or no item at all, which
// means it ended without its callback.
std::string Holding(SndPlayingID id) {
  // The item and the action records are looked up under one hold, so the audio thread cannot move
  // an action between the two answers.
  const plat::CriticalSectionLock lock(g_SndMainLock);
  const CSndPlayingMgr::ItemState item = g_pPlayingMgr->Inspect(id);
  const CSndAudioMgr::PendingOfPlayingID records = g_pAudioMgr->FindPendingOfPlayingID(id);
  std::string held = item.found
                         ? "an item held by " + std::to_string(item.actionCount) + " action counts and " +
                               std::to_string(item.voiceCount) + " voices, its end callback " +
                               (item.wantsEnd ? "still asked for" : "cancelled")
                         : "no item: it went without its end callback";
  held += ", " + std::to_string(records.pending) + " pending and " + std::to_string(records.paused) +
          " paused actions of it";
  // A zero type means there is no first action to name, so that part of the text is left out.
  if (records.firstActionType != 0) {
    held += " (the first of action type " + std::to_string(records.firstActionType) + ")";
  }
  return held;
}

// The audio thread changes its lists under the engine's lock.
std::string PendingActions() {
  const plat::CriticalSectionLock lock(g_SndMainLock);
  return std::to_string(g_pAudioMgr->GetNumPending()) + " pending and " +
         std::to_string(g_pAudioMgr->GetNumPaused()) + " paused actions";
}

// Run reads this at the start, after the soak and after each quiet cycle; only the growth between
// quiet cycles is judged.
uint32_t DefaultPoolUsed() {
  SND::MemoryMgr::PoolMemInfo info;
  SND::MemoryMgr::GetPoolMemoryUsed(g_DefaultPoolId, info);
  return info.used;
}

// One per thread, living for the length of that thread. The random stream is its own and needs no
// lock; the banks are shared read-only, the hook through its atomics, and the ledger and
// SoakRecord are reached as globals.
class GameThread {
public:
  GameThread(uint32_t index, uint64_t seed, const SoakOptions& options, const SoakBankSet& banks,
             SoakIOHook& hook)
      : m_index(index), m_random(seed), m_sequences(!options.Without("sequences")),
        m_ioFaults(!options.Without("io-faults")), m_banks(banks), m_hook(hook) {}

  void Run(const std::atomic<bool>& stop, uint64_t maxOperations) {
    // A weight's position is the operation number that One switches on, so the list and the cases
    // must keep the same order, and a new operation needs a place in both. The weights add up to
    // 103, so a post, at 30, makes up about 29 percent of the operations.
    static const std::vector<uint32_t> kWeights = {
        30, // post
        6,  // post a sample event
        6,  // action on event
        3,  // seek
        4,  // stop a playing ID
        1,  // stop all
        3,  // state
        3,  // switch
        3,  // game parameter
        1,  // trigger
        4,  // position
        3,  // listener
        2,  // register
        2,  // unregister
        4,  // load a bank
        2,  // load a bank from memory
        4,  // unload a bank
        1,  // the sample bank
        1,  // prepare an event
        2,  // open a sequence
        3,  // edit a playlist
        3,  // command a sequence
        2,  // close a sequence
        2,  // I/O faults
        6,  // render
        2,  // pause a moment
    };
    // kWeights is static and shared by the threads, so each changes a copy.
    std::vector<uint32_t> weights = kWeights;
    // These are the four sequence operations. Zeroing their weights instead of removing them keeps
    // the later positions, such as 23 for I/O faults, in line with the switch.
    for (const size_t part : {19, 20, 21, 22}) {
      weights[part] = m_sequences ? weights[part] : 0;
    }
    weights[23] = m_ioFaults ? weights[23] : 0;
    // The limit counts the operations of all threads together, and 0 means no limit. Each thread
    // tests before it acts, so the total can pass the limit a little: four threads that all see
    // 999 of 1000 finish at 1003.
    while (!stop.load() && !SoakRecord::Faulted() &&
           (maxOperations == 0 || SoakRecord::Count() < maxOperations)) {
      // The operation runs first, as the argument, and is recorded under its name once it has
      // returned.
      SoakRecord::Done(m_index, One(m_random.Weighted(weights)));
    }
  }

private:
  // The object may be unregistered at the moment it is drawn; the operations do not check.
  SndGameObjectID Object() { return kFirstObject + m_random.Below(kObjects); }
  const SoakBank& Bank() {
    return m_banks.banks[m_random.Below(static_cast<uint32_t>(m_banks.banks.size()))];
  }
  // Draws whether or not the bank is loaded, so posts and actions also hit events the engine does
  // not know at that moment. The index comes from the list's size, so each bank must hold at least
  // one event.
  uint32_t Event() {
    const SoakBank& bank = Bank();
    return bank.events[m_random.Below(static_cast<uint32_t>(bank.events.size()))];
  }
  // As with Event, the drawn bank must have at least one node, and it may not be loaded.
  uint32_t Node() {
    const SoakBank& bank = Bank();
    return bank.nodes[m_random.Below(static_cast<uint32_t>(bank.nodes.size()))];
  }
  uint32_t Flags() {
    // Set on every post, because the ledger waits for this callback; without it an ID would look
    // as if it had never ended.
    uint32_t flags = SndCallback_EndOfEvent;
    flags |= m_random.Chance(30) ? uint32_t{SndCallback_Marker} : 0u;
    flags |= m_random.Chance(20) ? uint32_t{SndCallback_Duration} : 0u;
    flags |= m_random.Chance(20) ? uint32_t{SndCallback_EnableGetSourcePlayPosition} : 0u;
    return flags;
  }
  // At least half the draws are 0, so immediate changes are tested as often as fades.
  int32_t Ms() { return m_random.Chance(50) ? 0 : m_random.Between(0, 500); }
  SndCurveInterpolation Curve() { return static_cast<SndCurveInterpolation>(m_random.Below(9)); }

  void Post(uint32_t eventID) {
    const SndPlayingID id = SND::SoundEngine::PostEvent(eventID, Object(), Flags(), &OnCallback, nullptr);
    // An ID of 0 means nothing was posted. No end would come for it, so entering it would leave
    // the ledger unsettled.
    if (id != 0) {
      g_ledger.Posted(id, eventID);
    }
  }

  // Performs operation `what`, a position in kWeights, and returns its name for SoakRecord.
  const char* One(size_t what) {
    switch (what) {
    case 0:
      Post(Event());
      return "post";
    case 1: {
      const std::vector<tools::SampleEvent>& events = tools::SampleBankEvents();
      Post(events[m_random.Below(static_cast<uint32_t>(events.size()))].eventID);
      return "post-sample";
    }
    case 2:
      SND::SoundEngine::ExecuteActionOnEvent(Event(), static_cast<SndActionOnEventType>(m_random.Below(4)),
                                             m_random.Chance(50) ? Object() : kSndAllGameObjects, Ms(),
                                             Curve());
      return "action-on-event";
    case 3:
      // The argument type picks the overload: a whole number here, a fraction of the length below.
      // Both ranges reach past the start, and the fraction also past the end, so seeks outside the
      // sound are tried.
      if (m_random.Chance(50)) {
        SND::SoundEngine::SeekOnEvent(Event(), Object(), m_random.Between(-100, 3000), m_random.Chance(50));
      } else {
        SND::SoundEngine::SeekOnEvent(Event(), Object(), m_random.Uniform(-0.1f, 1.1f), m_random.Chance(50));
      }
      return "seek";
    case 4: {
      // The ID may belong to any thread, may have ended, or may be 0.
      const SndPlayingID id = g_ledger.Recent(m_random);
      if (m_random.Chance(30)) {
        int32_t position = 0;
        SND::SoundEngine::GetSourcePlayPosition(id, &position, m_random.Chance(50));
      } else {
        SND::SoundEngine::StopPlayingID(id, Ms(), Curve());
      }
      return "stop-id";
    }
    case 5:
      SND::SoundEngine::StopAll(m_random.Chance(70) ? Object() : kSndAllGameObjects);
      return "stop-all";
    case 6:
      // The state takes no object, while the switch in the next case is set on one. The 3 in both
      // draws is the length of kSoakStates and kSoakSwitches and must follow them.
      SND::SoundEngine::SetState(kSoakStateGroup, kSoakStates[m_random.Below(3)]);
      return "state";
    case 7:
      SND::SoundEngine::SetSwitch(kSoakSwitchGroup, kSoakSwitches[m_random.Below(3)], Object());
      return "switch";
    case 8:
      if (m_random.Chance(20)) {
        SND::SoundEngine::ResetRTPCValue(kSoakRtpc, m_random.Chance(50) ? Object() : kSndAllGameObjects);
      } else {
        SND::SoundEngine::SetRTPCValue(kSoakRtpc, m_random.Uniform(-10.0f, 110.0f),
                                       m_random.Chance(50) ? Object() : kSndAllGameObjects);
      }
      return "rtpc";
    case 9:
      SND::SoundEngine::PostTrigger(kSoakTrigger, Object());
      return "trigger";
    case 10: {
      SndSoundPosition position;
      position.position = {m_random.Uniform(-50, 50), m_random.Uniform(-5, 5), m_random.Uniform(-50, 50)};
      position.orientation = {0.0f, 0.0f, 1.0f};
      if (m_random.Chance(20)) {
        // The listener drawn is 0 or 1, the same two that the listener operation moves.
        SND::SoundEngine::SetObjectObstructionAndOcclusion(Object(), m_random.Below(2),
                                                           m_random.Uniform(0, 1), m_random.Uniform(0, 1));
      } else {
        SND::SoundEngine::SetPosition(Object(), position);
      }
      return "position";
    }
    case 11: {
      SndListenerPosition listener;
      listener.front[2] = 1.0f;
      listener.top[1] = 1.0f;
      listener.position[0] = m_random.Uniform(-20, 20);
      listener.position[2] = m_random.Uniform(-20, 20);
      if (m_random.Chance(25)) {
        // A bit mask from 1 to 3: listener 0, listener 1, or both. It is never 0, so this call
        // does not leave an object without a listener.
        SND::SoundEngine::SetActiveListeners(Object(), 1 + m_random.Below(3));
      } else {
        SND::SoundEngine::SetListenerPosition(listener, m_random.Below(2));
      }
      return "listener";
    }
    case 12:
      // Nothing tracks which objects are registered, so repeated registrations, and below the
      // removal of objects already gone, are part of the mix.
      SND::SoundEngine::RegisterGameObj(Object());
      return "register";
    case 13:
      SND::SoundEngine::UnregisterGameObj(Object());
      return "unregister";
    case 14: {
      const uint32_t bankID = Bank().bankID;
      // Four in five loads are queued with a callback; the rest hold up this thread until the bank
      // is in, while the other threads go on.
      if (m_random.Chance(80)) {
        SND::SoundEngine::LoadBank(bankID, &OnBank, nullptr, kSndInvalidPoolId);
      } else {
        SND::SoundEngine::LoadBank(bankID, kSndInvalidPoolId);
      }
      return "load";
    }
    case 15: {
      const SoakBank& bank = Bank();
      SndUniqueID id = 0;
      if (m_random.Chance(80)) {
        // The bytes belong to the bank set in Run, which is not changed after it is made and
        // outlives the engine, so the pointer stays valid however long the engine reads from it.
        SND::SoundEngine::LoadBank(bank.bytes.data(), static_cast<uint32_t>(bank.bytes.size()), &OnBank,
                                   nullptr, id);
      } else {
        SND::SoundEngine::LoadBank(bank.bytes.data(), static_cast<uint32_t>(bank.bytes.size()), id);
      }
      return "load-memory";
    }
    case 16: {
      // Unloads are not paired with loads: the bank may be absent, still loading, or have sounds
      // playing from it.
      const uint32_t bankID = Bank().bankID;
      if (m_random.Chance(80)) {
        SND::SoundEngine::UnloadBank(bankID, &OnBank, nullptr);
      } else {
        SND::SoundEngine::UnloadBank(bankID);
      }
      return "unload";
    }
    case 17: {
      SndUniqueID id = 0;
      if (m_random.Chance(50)) {
        SND::SoundEngine::LoadBank(tools::kSampleMainBankPath, kSndInvalidPoolId, id);
      } else {
        SND::SoundEngine::UnloadBank(tools::kSampleMainBankPath, &OnBank, nullptr);
      }
      return "sample-bank";
    }
    case 18: {
      const SndUniqueID event = Event();
      // Loads are drawn more often than unloads, so preparations are usually left over at the end;
      // Run clears them before it unloads the banks.
      const PreparationType type = m_random.Chance(60) ? Preparation_Load : Preparation_Unload;
      if (m_random.Chance(80)) {
        SND::SoundEngine::PrepareEvent(type, &event, 1, &OnBank, nullptr);
      } else {
        SND::SoundEngine::PrepareEvent(type, &event, 1);
      }
      return "prepare";
    }
    case 19: {
      const SndPlayingID id = DS::Open(
          Object(), SndCallback_EndOfEvent | SndCallback_EndOfDynamicSequenceItem, &OnCallback, nullptr,
          m_random.Chance(60) ? DS::DynamicSequenceType_SampleAccurate
                              : DS::DynamicSequenceType_NormalTransition);
      if (id != 0) {
        // Entered twice: Posted makes the ledger expect its end, and Opened lets the edit, command
        // and close operations find it. The event ID 0 marks a sequence in a fault message.
        g_ledger.Posted(id, 0);
        g_ledger.Opened(id);
      }
      return "sequence-open";
    }
    case 20: {
      const SndPlayingID id = g_ledger.AnySequence(m_random);
      // Null when there is no such sequence, for instance because another thread has closed it;
      // there is then nothing to unlock. Otherwise the playlist stays locked until UnlockPlaylist,
      // so this block must not return early.
      if (DS::Playlist* const playlist = DS::LockPlaylist(id)) {
        if (m_random.Chance(20) && playlist->Count() > 0) {
          // The count is tested first because the index is drawn below it, and an empty playlist
          // has no entry to erase.
          playlist->Erase(m_random.Below(playlist->Count()));
        }
        const uint32_t count = m_random.Below(4);
        for (uint32_t i = 0; i < count; ++i) {
          // One entry in ten has node 0 instead of a real one, to see how a sequence gets past an
          // item it cannot play.
          playlist->Enqueue(m_random.Chance(10) ? 0 : Node(), m_random.Chance(30) ? m_random.Below(300) : 0);
        }
        DS::UnlockPlaylist(id);
      }
      return "sequence-edit";
    }
    case 21: {
      // Commands come in no sensible order: a resume without a pause, a second play, or any of
      // them with ID 0 when no sequence is open.
      const SndPlayingID id = g_ledger.AnySequence(m_random);
      switch (m_random.Below(5)) {
      case 0:
        DS::Play(id, Ms(), Curve());
        break;
      case 1:
        DS::Pause(id, Ms(), Curve());
        break;
      case 2:
        DS::Resume(id, Ms(), Curve());
        break;
      case 3:
        DS::Stop(id, Ms(), Curve());
        break;
      default:
        DS::Break(id);
        break;
      }
      return "sequence-command";
    }
    case 22: {
      const SndPlayingID id = g_ledger.AnySequence(m_random);
      if (id != 0) {
        // Taken off the list before the close, so no thread picks it from now on. Its ledger entry
        // stays until the end callback comes.
        g_ledger.Closed(id);
        DS::Close(id);
      }
      return "sequence-close";
    }
    case 23:
      // The hook is shared, so a setting holds for all threads until one of them draws this
      // operation again.
      switch (m_random.Below(4)) {
      case 0:
        m_hook.NoFaults();
        break;
      case 1:
        // The second value bounds the delay: the hook sleeps 1 + draw * lateMs / 100 ms with a
        // draw of 0 to 99. At 20 that is 1 to 20 ms, at the highest value, 219, it is 1 to 217 ms.
        m_hook.SetFaults(60, 20 + m_random.Below(200), 0); // starved: most reads late
        break;
      case 2:
        m_hook.SetFaults(10, 10, 0);
        break;
      default:
        // Between 2 and 6 percent of reads and opens fail, so banks and streams can be refused
        // while other threads use them.
        m_hook.SetFaults(5, 5, 2 + m_random.Below(5)); // some reads fail
        break;
      }
      return "io-faults";
    case 24:
      SND::SoundEngine::RenderAudio();
      return "render";
    // Position 25, the last weight, lands here.
    default:
      std::this_thread::sleep_for(std::chrono::microseconds(m_random.Below(3000)));
      return "pause";
    }
  }

  uint32_t m_index;
  SoakRandom m_random;
  bool m_sequences;
  bool m_ioFaults;
  // Both references point at locals of the function Run below, which joins the threads before they
  // go.
  const SoakBankSet& m_banks;
  SoakIOHook& m_hook;
};

// Waits, rendering, until `done` holds or about `seconds` passed; whether it held.
template <class Done> bool Settle(Done done, int seconds) {
  // A hundred rounds of 10 ms make a second, plus the time `done` and the render take. A predicate
  // that stays false turns this into a plain wait that keeps rendering.
  for (int i = 0; i < seconds * 100; ++i) {
    if (done()) {
      return true;
    }
    SND::SoundEngine::RenderAudio();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Tested once more, since the last render and sleep may have finished the work.
  return done();
}

std::string Describe(const EngineCounts& c) {
  return std::to_string(c.voices) + " voices, " + std::to_string(c.playing) + " playing IDs, " +
         std::to_string(c.banks) + " banks, " + std::to_string(c.media) + " media, " +
         std::to_string(c.objects) + " objects, " + std::to_string(c.indexed) + " indexed";
}

// Every bank loaded, every event played once on one object, everything stopped and
// unloaded, the objects and the last bank gone again.
void QuietCycle(const SoakBankSet& banks, const EngineCounts& start) {
  // Run has unloaded Init.bnk by now, so each cycle brings its own and starts from an engine
  // without banks. The steps are the same each time, which makes the pool figures of the cycles
  // comparable.
  SndUniqueID initID = 0;
  SND::SoundEngine::LoadBank(tools::kSampleInitBankPath, kSndInvalidPoolId, initID);
  SND::SoundEngine::RegisterGameObj(kFirstObject);
  for (const SoakBank& bank : banks.banks) {
    SND::SoundEngine::LoadBank(bank.bankID, kSndInvalidPoolId);
    for (const uint32_t event : bank.events) {
      // Posted without a callback, so these IDs stay out of the ledger.
      SND::SoundEngine::PostEvent(event, kFirstObject);
    }
  }
  // A second of rendering, so the sounds get going before they are stopped.
  Settle([] { return false; }, 1);
  SND::SoundEngine::StopAll();
  // Lets the sounds finish before their banks are taken away, unlike the threads' unloads, which
  // may come in the middle of play.
  Settle([] { return Counts().voices == 0 && Counts().playing == 0; }, 10);
  for (const SoakBank& bank : banks.banks) {
    SND::SoundEngine::UnloadBank(bank.bankID);
  }
  SND::SoundEngine::UnregisterAllGameObj();
  SND::SoundEngine::UnloadBank(tools::kSampleInitBankPath);
  // No bank at all may remain here, since Init.bnk went in this cycle too.
  if (!Settle([&] { return Counts().banks == 0 && Counts().objects == start.objects; }, 10)) {
    SoakRecord::Fault("a quiet cycle left " + Describe(Counts()));
  }
  // Run measures the pool right after this, so whatever is released late gets another second to
  // go.
  Settle([] { return false; }, 1);
}

// Returns 2 when the soak cannot be set up, otherwise what SoakRecord::Finish makes of the run.
// The parts start in the order memory, streams, engine and are taken down in reverse, because each
// uses the one before it.
int Run(const SoakOptions& options) {
  SoakRecord::Start("sound", options.seed);
  SoakBankParts parts;
  parts.music = !options.Without("music");
  parts.effects = !options.Without("effects");
  parts.streams = !options.Without("streams");
  parts.containers = !options.Without("containers");
  // A misspelled part stops the run, which would otherwise go on with that part still in.
  // Sequences and I/O faults are accepted here but read by GameThread, as they do not change the
  // banks.
  for (const std::string& part : options.without) {
    if (part != "music" && part != "effects" && part != "streams" && part != "containers" &&
        part != "sequences" && part != "io-faults") {
      std::fprintf(stderr,
                   "soak sound: no part %s (music, effects, streams, containers, sequences, io-faults)\n",
                   part.c_str());
      return 2;
    }
  }
  // Declared before the hook, so it is destroyed after it and the streamed files stay in place for
  // as long as they may be read.
  test::TempDir folder;
  std::string error;
  SoakBankSet banks;
  if (!tools::WriteSampleBanks(folder.Path(), error) ||
      !MakeSoakBanks(options.seed, kBanks, parts, folder.Path(), banks, error)) {
    std::fprintf(stderr, "soak sound: cannot write the banks: %s\n", error.c_str());
    return 2;
  }

  SndMemSettings memory;
  memory.maxNumPools = 64;
  if (SND::MemoryMgr::Init(&memory) != SND_Success) {
    std::fprintf(stderr, "soak sound: the memory manager does not start\n");
    return 2;
  }
  // Taken before the stream manager and the engine make their pools, and compared again once both
  // are gone.
  const int32_t poolsBefore = SND::MemoryMgr::GetNumPools();
  SndStreamMgrSettings stream;
  stream.memorySize = 256 * 1024;
  if (SND::StreamMgr::Create(stream) == nullptr) {
    std::fprintf(stderr, "soak sound: the stream manager does not start\n");
    return 2;
  }
  SoakIOHook hook;
  SndDeviceSettings device;
  SND::StreamMgr::GetDefaultDeviceSettings(device);
  device.poolAttributes = kSndPoolMallocMemory;
  SoakSinkFactory sinks;
  // The engine keeps using this local, so it is uninstalled again before Run returns.
  SndInstallSinkFactory(&sinks);
  SndInstallHierarchyManagerFactories();
  SndInstallLowerEngine();
  SndHierarchyItemReaders::Register();
  SndSoundItemReader::Register();
  SndInitSettings settings;
  SndPlatformInitSettings platform;
  SND::SoundEngine::GetDefaultInitSettings(settings);
  settings.defaultPoolSize = 32 << 20;
  SND::SoundEngine::GetDefaultPlatformInitSettings(platform);
  // The chain stops at the first failure. The hook and its base path come before the engine, so
  // files can be found from the first bank load on.
  if (hook.Init(device) != SND_Success ||
      hook.SetBasePath(plat::Utf8ToUtf16(folder.Str() + "/").c_str()) != SND_Success ||
      SND::SoundEngine::Init(&settings, &platform) != SND_Success ||
      SND::MusicEngine::Init(nullptr) != SND_Success) {
    std::fprintf(stderr, "soak sound: the engine does not start\n");
    return 2;
  }
  // Effects and codecs are registered before any bank is loaded, as the banks' sounds and buses
  // refer to them.
  for (const SND::SndBuiltinPlugin& plugin : SND::kSndBuiltinEffects) {
    SND::SoundEngine::RegisterPlugin(plugin.eType, plugin.uCompanyId, plugin.uPluginId, plugin.pCreate,
                                     plugin.pCreateParams);
  }
  for (const SND::SndBuiltinCodec& codec : SND::kSndBuiltinCodecs) {
    SND::SoundEngine::RegisterCodec(codec.uCompanyId, codec.uCodecId, codec.pFileFactory, codec.pBankFactory);
  }

  Settle([] { return false; }, 0);
  // The baseline for the checks at the end, taken before Init.bnk and the objects are added, so
  // both have to be gone again for the counts to match.
  const EngineCounts start = Counts();
  const uint32_t poolStart = DefaultPoolUsed();
  SndUniqueID initID = 0;
  // The hook starts with no faults, so a failure here is a real one. The threads never unload this
  // bank, which is why one bank is expected after they stop.
  if (SND::SoundEngine::LoadBank(tools::kSampleInitBankPath, kSndInvalidPoolId, initID) != SND_Success) {
    std::fprintf(stderr, "soak sound: Init.bnk does not load\n");
    return 2;
  }
  for (const uint32_t rtpc :
       {tools::kSampleMusicVolume, tools::kSampleEffectsVolume, tools::kSampleVoiceVolume}) {
    SND::SoundEngine::SetRTPCValue(rtpc, 100.0f);
  }
  for (uint32_t i = 0; i < kObjects; ++i) {
    SND::SoundEngine::RegisterGameObj(kFirstObject + i);
  }

  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < options.threads; ++t) {
    // `t` is captured by value because the loop changes it while the thread starts. The rest is
    // captured by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      GameThread(t, ThreadSeed(options.seed, t), options, banks, hook).Run(stop, options.maxOperations);
    });
  }
  const auto began = std::chrono::steady_clock::now();
  uint64_t lastReport = 0;
  // Ends on a fault, the operation limit or the time limit, checked about every 50 ms.
  while (!SoakRecord::Faulted() &&
         (options.maxOperations == 0 || SoakRecord::Count() < options.maxOperations) &&
         std::chrono::steady_clock::now() - began < std::chrono::duration<double>(options.seconds)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Reports when the count enters a new ten thousand: going from 9,990 to 10,050 changes the
    // quotient from 0 to 1 and prints a line.
    if (options.verbose && SoakRecord::Count() / 10000 != lastReport) {
      lastReport = SoakRecord::Count() / 10000;
      std::fprintf(stderr, "soak sound: %" PRIu64 " operations, %" PRIu64 " buffers, %s\n",
                   SoakRecord::Count(), SoakSink::Buffers(), Describe(Counts()).c_str());
    }
  }
  stop.store(true);
  // A thread finishes its current operation before it sees the flag. After the joins nothing new
  // is posted or opened, so the clean-up below works on a fixed set.
  for (std::thread& thread : threads) {
    thread.join();
  }

  // Everything stopped and let go, as a game does when it quits.
  hook.NoFaults();
  // The threads took the sequences they closed off this list, so these are the ones still open.
  for (const SndPlayingID id : g_ledger.Sequences()) {
    DS::Stop(id);
    DS::Close(id);
  }
  SND::SoundEngine::StopAll();
  SND::SoundEngine::ClearPreparedEvents();
  // Unloaded once each, whatever state the threads left them in; the bank count below shows
  // whether that was enough.
  for (const SoakBank& bank : banks.banks) {
    SND::SoundEngine::UnloadBank(bank.bankID);
  }
  SND::SoundEngine::UnloadBank(tools::kSampleMainBankPath);
  SND::SoundEngine::UnregisterAllGameObj();
  // The one bank allowed is Init.bnk. Media and index entries are left out here, as that bank may
  // have its own; they are checked after it is unloaded.
  const bool ended = Settle(
      [&] {
        const EngineCounts now = Counts();
        return g_ledger.Unended() == 0 && now.voices == 0 && now.playing == 0 && now.banks == 1 &&
               now.objects == start.objects;
      },
      30);
  const EngineCounts end = Counts();
  std::string first;
  SndPlayingID firstID = 0;
  // Unsettled IDs are reported first, because they say more than bare counts. If the last end came
  // just after the wait ran out, the ledger is empty and only the counts decide.
  if (!ended && g_ledger.Unended(&first, &firstID) != 0) {
    SoakRecord::Fault(std::to_string(g_ledger.Unended()) + " of " + std::to_string(g_ledger.Count()) +
                      " playing IDs without exactly one end, the first: " + first +
                      (firstID != 0 ? "; the engine holds " + Holding(firstID) : std::string()) +
                      "; left: " + Describe(end) + ", " + PendingActions());
  } else if (end.voices != 0 || end.playing != 0 || end.banks != 1 || end.objects != start.objects) {
    SoakRecord::Fault("left after everything stopped: " + Describe(end) + " (Init.bnk only is expected)");
  }
  SND::SoundEngine::UnloadBank(tools::kSampleInitBankPath);
  Settle([&] { return Counts().indexed == start.indexed; }, 5);
  const EngineCounts after = Counts();
  // Skipped after an earlier fault, whose leftovers would show up here as well.
  if (!SoakRecord::Faulted() && (after.banks != 0 || after.media != 0 || after.indexed != start.indexed)) {
    SoakRecord::Fault("left after the last bank went: " + Describe(after) + "; at the start " +
                      Describe(start));
  }
  // The engine keeps what its tables grew to, so the bytes in use after a run say how
  // busy it was, not what leaked. Quiet cycles of every bank must not take more each
  // time: which children random containers pick moves the bytes a little either way,
  // so only a steady climb past a few blocks is a leak.
  const uint32_t poolEnd = DefaultPoolUsed();
  uint32_t poolCycled[5] = {};
  bool climbs = true;
  // Cycles 0 and 1 are warm-up and are not compared. After that each must exceed the one before
  // for `climbs` to hold, so a single drop or repeat clears it.
  for (size_t i = 0; i < std::size(poolCycled) && !SoakRecord::Faulted(); ++i) {
    QuietCycle(banks, start);
    poolCycled[i] = DefaultPoolUsed();
    climbs = climbs && (i < 2 || poolCycled[i] > poolCycled[i - 1]);
  }
  // Readings of 500000, 502000, 504000 and 506000 for cycles 1 to 4 climb by 6000 in all and are a
  // fault; a total climb of 3000 is not, nor is one with a dip in the middle.
  if (!SoakRecord::Faulted() && climbs && poolCycled[4] > poolCycled[1] + 4096) {
    SoakRecord::Fault("each quiet cycle of every bank keeps more of the default pool: " +
                      std::to_string(poolCycled[1]) + " to " + std::to_string(poolCycled[4]) + " bytes");
  }
  // The last figure is 0 when a fault cut the quiet cycles short.
  std::fprintf(stderr,
               "soak sound: the default pool holds %u bytes, %u at the start, %u after quiet cycles\n",
               poolEnd, poolStart, poolCycled[4]);
  // Playing IDs include dynamic sequences but not the posts of the quiet cycles; buffers include
  // silence. Failed counts reads alone, not the opens that were refused.
  std::fprintf(stderr,
               "soak sound: %zu playing IDs, %" PRIu64 " buffers, %" PRIu64 " reads (%" PRIu64
               " late, %" PRIu64 " failed)\n",
               g_ledger.Count(), SoakSink::Buffers(), hook.Reads(), hook.Late(), hook.Failed());

  // Music goes before the engine it runs on, and the stream manager after the engine that reads
  // through it. The resolver and the sink factory are cleared before their locals go out of scope.
  SND::MusicEngine::Term();
  SND::SoundEngine::Term();
  SndSoundItemReader::Unregister();
  SndHierarchyItemReaders::Unregister();
  SND::StreamMgr::SetFileLocationResolver(nullptr);
  SND::ISndStreamMgr::m_pStreamMgr->Destroy();
  SndInstallSinkFactory(nullptr);
  // Has to come before MemoryMgr::Term, while the pools can still be counted.
  if (!SoakRecord::Faulted() && SND::MemoryMgr::GetNumPools() != poolsBefore) {
    SoakRecord::Fault(std::to_string(SND::MemoryMgr::GetNumPools() - poolsBefore) +
                      " pools left after the engine went");
  }
  SND::MemoryMgr::Term();
  return SoakRecord::Finish();
}

} // namespace
} // namespace quill::soak

int main(int argc, char** argv) {
  quill::soak::SoakOptions options;
  // Bad arguments give the same exit code, 2, as a soak that could not be set up.
  if (!quill::soak::ParseSoakOptions(argc, argv, "quill_soak_sound", options)) {
    return 2;
  }
  return quill::soak::Run(options);
}
