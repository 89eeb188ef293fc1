#pragma once
// Heap allocations made through operator new since the bench started (the
// replacement that counts them lives in ScenePiecesBench.cpp).

long AllocationCount();
