#include "sound/hierarchy/CSndTransitionManager.h"

#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/syncs/CSndTransition.h"
#include "sound/core/syncs/SndMathTables.h"
#include "sound/hierarchy/transitions/SndFrameTick.h"

namespace {

constexpr uint32_t kMaxUsers = 255;

SndTransitionState StateOf(const CSndTransition& transition) {
  return static_cast<SndTransitionState>(transition.m_uState);
}

void SetState(CSndTransition& transition, SndTransitionState state) {
  transition.m_uState = static_cast<uint32_t>(state);
}

bool IsFadeKind(uint32_t targetParameter) {
  return targetParameter == kSndFadeIn || targetParameter == kSndFadeStop ||
         targetParameter == kSndFadePause || targetParameter == kSndFadeResume;
}

// A falling value runs the mirrored shape; the two S-shapes, and shapes past the nine,
// stay as they are.
uint32_t ShapeFor(uint32_t shape, float start, float target) {
  if (target > start || shape == SndCurve_InvSCurve || shape == SndCurve_SCurve || shape > SndCurve_Exp3) {
    return shape;
  }
  return SndCurve_Exp3 - shape;
}

// One step at `tick` with the transition marked, so that a user's call cannot take it
// for reuse while it steps.
bool Step(CSndTransition& transition, uint32_t tick) {
  transition.m_uFlags |= CSndTransition::kFlagStepping;
  const bool done = transition.Update(tick);
  transition.m_uFlags &= static_cast<uint8_t>(~CSndTransition::kFlagStepping);
  return done;
}

} // namespace

CSndTransitionManager::~CSndTransitionManager() {
  CSndTransitionManager::Term();
}

SNDRESULT CSndTransitionManager::Init(uint32_t maxTransitions) {
  Term();
  m_maxTransitions = maxTransitions == 0 ? kDefaultMaxTransitions : maxTransitions;
  if (!m_fades.Reserve(m_maxTransitions) || !m_states.Reserve(m_maxTransitions)) {
    Term();
    return SND_InsufficientMemory;
  }
  return SND_Success;
}

void CSndTransitionManager::FreeTransition(CSndTransition* transition) {
  SndDelete(g_DefaultPoolId, transition);
}

void CSndTransitionManager::Term() {
  for (List* list : {&m_fades, &m_states}) {
    for (CSndTransition* const transition : *list) {
      FreeTransition(transition);
    }
    list->Term();
  }
  m_maxTransitions = 0;
}

int64_t CSndTransitionManager::PickToReuse(const List& list) {
  int64_t best = -1;
  float bestProgress = 0.0f;
  for (uint32_t i = 0; i < list.Count(); ++i) {
    const CSndTransition& candidate = *list[i];
    if ((candidate.m_uFlags & CSndTransition::kFlagStepping) != 0) {
      continue;
    }
    if (StateOf(candidate) == SndTransitionState::ToRemove) {
      return i;
    }
    if (candidate.m_fProgress > bestProgress) {
      best = i;
      bestProgress = candidate.m_fProgress;
    }
  }
  return best;
}

CSndTransition* CSndTransitionManager::AddTransitionToList(const SndTransitionParameters& parameters,
                                                           bool startNow, SndTransitionList which) {
  List& list = ListOf(which);
  const uint32_t now = SndFrameTick();
  CSndTransition* transition = nullptr;
  int64_t reusedSlot = -1;
  if (list.Count() < m_maxTransitions) {
    transition = SndNew<CSndTransition>(g_DefaultPoolId);
  }
  if (transition == nullptr) {
    reusedSlot = PickToReuse(list);
    if (reusedSlot < 0) {
      return nullptr;
    }
    transition = list[static_cast<uint32_t>(reusedSlot)];
    if (StateOf(*transition) != SndTransitionState::ToRemove) {
      // Completed early: its users hear the target as the last step. One of them may
      // start another transition meanwhile; that one takes another slot, this one
      // being marked as stepping.
      transition->m_fDuration = 0.0f;
      (void)Step(*transition, now);
    }
    transition->Reset();
  }
  if (transition->InitParameters(parameters, now) != SND_Success) {
    if (reusedSlot >= 0) {
      // By pointer: a user told of the early end may have moved the entries.
      for (uint32_t i = 0; i < list.Count(); ++i) {
        if (list[i] == transition) {
          list.Erase(i);
          break;
        }
      }
    }
    FreeTransition(transition);
    return nullptr;
  }
  SetState(*transition, startNow ? SndTransitionState::Running : SndTransitionState::Created);
  // A reused transition keeps its slot, so that a pass under way neither skips an entry
  // nor reaches one twice.
  if (reusedSlot < 0 && !list.Append(transition, 1)) {
    FreeTransition(transition);
    return nullptr;
  }
  return transition;
}

void CSndTransitionManager::ProcessTransitionsList(uint32_t tick) {
  ProcessList(m_fades, tick);
  ProcessList(m_states, tick);
}

void CSndTransitionManager::ProcessList(List& list, uint32_t tick) {
  // Entries are read again by position after every call into a user: users append new
  // transitions (reached in this pass) and reuse slots in place, and whatever leaves the
  // list leaves it by Erase, which keeps this walk in step.
  SndPoolArray<CSndTransition*>::Walk walk(list);
  for (uint32_t i = 0; walk.Next(i);) {
    CSndTransition* const transition = list[i];
    bool remove = false;
    switch (StateOf(*transition)) {
    case SndTransitionState::ToRemove:
      remove = true;
      break;
    case SndTransitionState::PauseRequested:
      transition->m_uPausedAtTick = tick;
      SetState(*transition, SndTransitionState::Paused);
      break;
    case SndTransitionState::ResumeRequested:
      transition->m_fStartTick += static_cast<float>(tick - transition->m_uPausedAtTick);
      SetState(*transition, SndTransitionState::Running);
      [[fallthrough]];
    case SndTransitionState::Running:
      // A user may have removed it while it stepped: it goes now, without another step.
      remove = Step(*transition, tick) || StateOf(*transition) == SndTransitionState::ToRemove;
      break;
    default:
      break;
    }
    if (remove) {
      transition->Reset();
      list.Erase(i);
      FreeTransition(transition);
    }
  }
}

void CSndTransitionManager::ChangeParameter(CSndTransition* transition, uint32_t targetParameter,
                                            float newTarget, uint32_t durationMs, uint32_t shape,
                                            SndValueMeaning meaning) {
  if (transition == nullptr) {
    return;
  }
  const uint32_t now = SndFrameTick();
  const uint32_t oldParameter = transition->m_uTargetParameter;
  transition->m_uTargetParameter = targetParameter;

  const bool computed = (transition->m_uFlags & CSndTransition::kFlagComputed) != 0;
  float start = transition->m_fStartValue;
  float target = newTarget;
  if ((transition->m_uFlags & CSndTransition::kFlagDb) != 0) {
    if (computed) {
      start = transition->m_fCurrentValue;
      CSndTransition::ConvertPairThroughDbTable(start, target);
    } else {
      float unused = 0.0f;
      CSndTransition::ConvertPairThroughDbTable(target, unused);
    }
    if (meaning == SndValueMeaning::Offset) {
      target = transition->m_fTargetValue * target;
    }
  } else {
    if (computed) {
      start = transition->m_fCurrentValue;
    }
    if (meaning == SndValueMeaning::Offset) {
      target = transition->m_fTargetValue + target;
    }
  }
  transition->m_fStartValue = start;
  transition->m_fTargetValue = target;
  transition->m_eCurve = ShapeFor(shape, start, target);

  float duration = static_cast<float>(SndBuffersForMs(durationMs));
  if (targetParameter == oldParameter && IsFadeKind(targetParameter)) {
    // A fade retargeted to its own kind never takes longer than it had left.
    float remaining = transition->m_fDuration - (static_cast<float>(now) - transition->m_fStartTick);
    if (remaining < 0.0f) {
      remaining = 0.0f;
    }
    if (remaining < duration) {
      duration = remaining;
    }
  }
  transition->m_fDuration = duration;
  transition->m_fStartTick = static_cast<float>(now);
  transition->m_fProgress = 0.0f;
  // A paused transition counts its pause from the new start: the time it was paused
  // before lies before that start, and its resume would hold the new fade back by it.
  const SndTransitionState state = StateOf(*transition);
  if (state == SndTransitionState::Paused || state == SndTransitionState::ResumeRequested) {
    transition->m_uPausedAtTick = now;
  }
}

SNDRESULT CSndTransitionManager::AddTransitionUser(CSndTransition* transition, ISndTransitionUser* user) {
  if (transition == nullptr || StateOf(*transition) == SndTransitionState::ToRemove) {
    return SND_TransitionUserNotAdded;
  }
  if (transition->HasUser(user)) {
    return SND_AlreadyTransitionUser;
  }
  if (transition->UserCount() >= kMaxUsers || transition->AddUser(user) != SND_Success) {
    return SND_TransitionUserNotAdded;
  }
  return SND_Success;
}

SNDRESULT CSndTransitionManager::RemoveTransitionUser(CSndTransition* transition, ISndTransitionUser* user) {
  if (transition == nullptr || !transition->RemoveUser(user)) {
    return SND_NotTransitionUser;
  }
  if (transition->UserCount() == 0) {
    SetState(*transition, SndTransitionState::ToRemove);
  }
  return SND_Success;
}

void CSndTransitionManager::RemoveTransitionFromList(CSndTransition* transition) {
  if (transition != nullptr) {
    SetState(*transition, SndTransitionState::ToRemove);
  }
}

void CSndTransitionManager::Pause(CSndTransition* transition) {
  if (transition == nullptr) {
    return;
  }
  if (StateOf(*transition) == SndTransitionState::Running) {
    SetState(*transition, SndTransitionState::PauseRequested);
  } else if (StateOf(*transition) == SndTransitionState::ResumeRequested) {
    SetState(*transition, SndTransitionState::Paused);
  }
}

void CSndTransitionManager::Resume(CSndTransition* transition) {
  if (transition == nullptr) {
    return;
  }
  if (StateOf(*transition) == SndTransitionState::Paused) {
    SetState(*transition, SndTransitionState::ResumeRequested);
  } else if (StateOf(*transition) == SndTransitionState::PauseRequested) {
    SetState(*transition, SndTransitionState::Running);
  }
}

bool CSndTransitionManager::IsTerminated(const CSndTransition* transition) const {
  return transition != nullptr && StateOf(*transition) == SndTransitionState::Done;
}
