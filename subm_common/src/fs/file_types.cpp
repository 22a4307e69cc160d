/*
 * Translates attribute words between the system's bits and the layer's, using one table for both
 * directions. The bits are matched pair by pair because their values differ: hidden is 0x2 in the
 * system word and 0x4 in the layer.
 */
#include "fs/file_types.h"

namespace fs {

namespace {

struct AttributePair {
    uint32_t system;
    uint32_t layer;
};

// An attribute without a row is dropped both ways; kNormal has none.
constexpr AttributePair kAttributeMap[] = {
    {SystemAttributes::kReadOnly, Attributes::kReadOnly},
    {SystemAttributes::kHidden, Attributes::kHidden},
    {SystemAttributes::kSystem, Attributes::kSystem},
    {SystemAttributes::kDirectory, Attributes::kDirectory},
    {SystemAttributes::kArchive, Attributes::kArchive},
    {SystemAttributes::kDevice, Attributes::kDevice},
    {SystemAttributes::kTemporary, Attributes::kTemporary},
    {SystemAttributes::kSparse, Attributes::kSparse},
    {SystemAttributes::kReparsePoint, Attributes::kReparsePoint},
    {SystemAttributes::kCompressed, Attributes::kCompressed},
    {SystemAttributes::kOffline, Attributes::kOffline},
    {SystemAttributes::kNotContentIndexed, Attributes::kNotContentIndexed},
    {SystemAttributes::kEncrypted, Attributes::kEncrypted},
};

} // namespace

// System 0x21, read-only and archive, becomes layer 0x9.
uint32_t FromSystemAttributes(uint32_t system) {
    uint32_t layer = 0;
    for (const AttributePair& pair : kAttributeMap) {
        if ((system & pair.system) != 0)
            layer |= pair.layer;
    }
    return layer;
}

uint32_t ToSystemAttributesOnCreate(uint32_t attributes) {
    uint32_t system = 0;
    for (const AttributePair& pair : kAttributeMap) {
        // The mask drops bits a new file cannot take: 0x804, directory and hidden, gives only the
        // system's hidden bit 0x2.
        if ((attributes & pair.layer & Attributes::kAcceptedOnCreate) != 0)
            system |= pair.system;
    }
    return system != 0 ? system : SystemAttributes::kNormal;
}

} // namespace fs
