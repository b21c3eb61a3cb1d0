/*
 * Keeps the running count of keys read by interval searches, starting from zero.
 */
#include "engine/animation/sg_key.h"

uint64_t sg_key_detail::keysSearched = 0;

uint64_t SgKeysSearched() { return sg_key_detail::keysSearched; }
