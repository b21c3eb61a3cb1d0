#pragma once
// What a copy of a scene object will hold, weighed before it is made: one unit for every object
// the copy makes and for every entry of every array it allocates with them (a vertex, a normal,
// a colour, a texture coordinate, a triangle's plane, an index, a key, a key's value, a morph
// target's vertex, a snapshot, a child slot, a property or light link, a character of a name).
// Each class that copies weighs what its own copy allocates beside that copy
// (SgAVObject::WeighCopy), so the weight follows the copy class by class, with what the copy comes
// to hold and make once it lives: the world state an object shared instead of copied gets from its
// new parent (SgAVObject::WeighWorldState), the arrays a key makes at every evaluation.
//
// Weighing stops once the weight passes its cap: a subtree linked twice is copied twice, so a
// file's shared subtrees can make a copy far heavier than the file, and only whether it stays
// within the cap is wanted.

#include <cstdint>

class SgCopyWeight {
public:
    // cap below the largest 64-bit value.
    explicit SgCopyWeight(uint64_t cap) : cap_(cap) {}

    void Add(uint64_t units) { units_ = Full() || units > cap_ - units_ ? cap_ + 1 : units_ + units; }
    // Past the cap: the rest need not be weighed.
    bool Full() const { return units_ > cap_; }
    // The weight, or cap + 1 once past it.
    uint64_t Units() const { return units_; }
    // What may still be added before the weight passes the cap (a long run need be counted no
    // further).
    uint64_t Room() const { return Full() ? 0 : cap_ - units_ + 1; }

private:
    uint64_t cap_;
    uint64_t units_ = 0;
};
