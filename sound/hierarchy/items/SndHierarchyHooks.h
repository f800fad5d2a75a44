#pragma once
// The hierarchy's side of the audio frame: the per-buffer steps of its transition and
// path managers, the stop-all actions and the master bus that the audio manager's
// messages ask for. Installed with the bank readers (before the engine starts), it then
// serves every engine start-up; a hierarchy installed before it stays.

void SndInstallHierarchyHooks();
// Takes them back, unless another hierarchy stands in their place.
void SndRemoveHierarchyHooks();
