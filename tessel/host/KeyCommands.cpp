/*
 * Maps the key commands to the names handed to scripts, by a linear search of a fixed table.
 */
#include "KeyCommands.h"

namespace cmd {

namespace {

struct KeyEntry {
    int id;
    const char* name;
};

constexpr KeyEntry kKeys[] = {
    {kF1, "F1"},           {kF2, "F2"},         {32821, "F3"},     {32822, "F4"},     {32823, "F5"},
    {32824, "F6"},         {32825, "F7"},       {32826, "F8"},     {32827, "F9"},     {32828, "F10"},
    {kCtrlDown, "^DOWN"},  {kCtrlUp, "^UP"},    {kCtrlO, "^O"},    {kCtrlS, "^S"},    {kCtrlP, "^P"},
    {kPageUpInEdit, "PG-UP"}, {kPageDownInEdit, "PG-DOWN"},
};
static_assert(sizeof kKeys / sizeof kKeys[0] == 17);

}  // namespace

// Returns the first matching name, a string literal that lives for the whole program, or null.
const char* keyName(int id) {
    for (const KeyEntry& k : kKeys)
        if (k.id == id)
            return k.name;
    return nullptr;
}

}  // namespace cmd
