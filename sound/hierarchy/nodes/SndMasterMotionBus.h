#pragma once
// The master motion bus as the nodes reach it. The buses build on this folder, so the
// function is defined beside them (CSndBus.cpp) and reached through this declaration.

class CSndParameterNodeBase;

// The master motion bus with a reference, or null.
CSndParameterNodeBase* SndGetMasterMotionBusAndAddRef();
