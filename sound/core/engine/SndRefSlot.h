#pragma once

#include <type_traits>

// Points a slot that holds a counted reference at another object (or null): the new
// reference is taken before the old one goes, so a slot set to what it holds keeps it.
template <class T> void SndRefSlotAssign(T*& slot, std::type_identity_t<T>* object) {
  if (object != nullptr) {
    object->AddRef();
  }
  if (slot != nullptr) {
    slot->Release();
  }
  slot = object;
}
