/*
 * Gives effects their return to the pool and a single owned sequence, killed and dropped before a
 * new one replaces it.
 */
#include "ui/effect_base.h"

namespace sizzle {

void BaseEffect::Kill() {
    PoolExtension::SetPool(poolId, gameObject());
}

void BaseEffect::KillSequence() {
    if (sequence) sequence->Kill();
    sequence.reset();
}

engine::SequencePtr BaseEffect::NewSequence() {
    KillSequence();
    sequence = engine::Tweens::Sequence()->SetLink(gameObject());
    return sequence;
}

}  // namespace sizzle
