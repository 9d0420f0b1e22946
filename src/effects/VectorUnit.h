#pragma once

namespace velmora {

// The vector instructions the effects' inner loops are compiled for. Every
// unit gives the same results to the bit: the same IEEE operations in the same
// order, without fused multiply-adds, only more lanes per instruction.
enum class VectorUnit {
    baseline, // SSE2, on every x86-64 processor
    avx2,
};

// The unit the loops use: the widest this processor has, unless one was
// chosen since.
VectorUnit vectorUnit();

bool vectorUnitAvailable(VectorUnit unit);

// Chooses the unit, for tests and measurements; false (and no change) when
// this processor does not have it. Not while another thread processes audio.
bool chooseVectorUnit(VectorUnit unit);

} // namespace velmora
