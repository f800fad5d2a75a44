#pragma once
// Lets the engine's start-up make the hierarchy's transition and path managers (its
// managers 9 and 10) and destroy them at Term, and gives the core the hierarchy's
// services while it runs (CSndHierarchyServices). Called before the engine starts; the
// other neighbours' factories stay as they were installed.

void SndInstallHierarchyManagerFactories();
