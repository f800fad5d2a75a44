#pragma once

// Takes every retiree out of the world (CRetiree::Remove), each lowering the play
// state's live count.
void RemoveAllRetirees();
