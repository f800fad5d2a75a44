#pragma once
// The master buses as the nodes reach them. The buses build on this folder, so the
// functions are defined beside them (CSndBus.cpp) and reached through these declarations.

class CSndParameterNodeBase;

// The master bus with a reference, or null.
CSndParameterNodeBase* SndGetMasterBusAndAddRef();

// The master motion bus with a reference, or null.
CSndParameterNodeBase* SndGetMasterMotionBusAndAddRef();
