/*
 * Sizes two blocks with aec_QueryMemory, backs them with vectors and starts an instance in them.
 */
#pragma once

#include "aec.h"

#include <cstring>
#include <vector>

// Block memory for one engine instance, owned by a test.
struct EngineMemory {
    std::vector<unsigned char> block0;
    std::vector<unsigned char> block1;
    aec_MemTab memTab{};
    aec_Instance* instance = nullptr;

    explicit EngineMemory(const aec_Config& config) {
        // Any count but 2 leaves instance null, so a test has to check it before use.
        if (aec_QueryMemory(&memTab, &config) != 2)
            return;
        block0.assign(memTab.entries[0].size, 0xFF);
        block1.assign(memTab.entries[1].size, 0xFF);
        memTab.entries[0].base = block0.data();
        memTab.entries[1].base = block1.data();
        instance = aec_Init(&memTab, 2, &config);
    }
};
