// The Lua side of a table sheet: the sheet's thread and interface table, the calls the grid
// makes into it ("row_count", "col_count", "get", "set" and the optional ones), the last
// cell text and column title read, and the optional callbacks found missing, which are then
// never looked up again.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include "cLua.h"

struct lua_State;

class cDBase : public cSheet {
public:
    // Flags of optional callbacks found missing.
    static constexpr unsigned kNoAccept = 0x20;
    static constexpr unsigned kNoInsert = 0x80;
    static constexpr unsigned kNoRemove = 0x100;
    static constexpr unsigned kNoSwap = 0x200;
    static constexpr unsigned kNoCellStatus = 0x400;
    static constexpr unsigned kNoEdit = 0x800;
    static constexpr unsigned kNoFilter = 0x2000;

    cDBase(lua_State* thread, int interfaceRef);

    unsigned missing() const { return m_missing; }
    bool remembersMissing(unsigned flag) const { return (m_missing & flag) != 0; }

    // No callback runs any more (the sheet is going, or its state is closed). While the state
    // lives, the registry references of the callback names go too.
    void stopCalls();
    bool canCall() const;

    // Runs body on the sheet's thread inside a protected call of its own: a Lua error raised
    // there is reported instead of crossing the event loop, and the thread's stack is left
    // as it was (a callback may come while a script on this thread is in the middle of a
    // call). False when no call could be made.
    bool guarded(const std::function<void(lua_State*)>& body);

    // Rows count from 1, data columns from 1; a row is a 64-bit number (a script may announce
    // more rows than an int holds). A failing call leaves the previous value.
    std::int64_t rowCount(std::int64_t previous);
    int colCount();
    // "get". A failing call gives an empty text (never the text of another cell) and
    // lastCellFailed() tells it; its error is reported once per row (drawing asks again on
    // every paint).
    const std::string& cellText(std::int64_t row, int column);
    bool lastCellFailed() const { return m_cellFailed; }
    // "?col_title"; absent: the column number in decimal.
    const std::string& columnTitle(int column);
    // "?cell_status"; empty when absent or failing (reported once per row, as for "get").
    std::string cellStatus(std::int64_t row, int column);
    // "?accept"; true when absent (or remembered absent).
    bool accept(std::int64_t row, int column, const std::string& text);
    // "set"; its answer, 0 when the call fails (failed, when given, tells that).
    int set(std::int64_t row, int column, const std::string& text, bool* failed = nullptr);
    // Errors of "get" and "?cell_status" are reported again (after a refresh: the rows may
    // be others now).
    void forgetReportedErrors() { m_reported.clear(); }
    // "?edit"; true when the script handled the edit itself.
    bool edit(std::int64_t row, int column);
    // "?insert", "?remove"; false when absent.
    bool insert(std::int64_t row);
    bool remove(std::int64_t row);
    // "?swap"; false when absent.
    bool swap(std::int64_t row, std::int64_t other);
    // "?filter"; true when the grid is to be refreshed.
    bool filter(int column, const std::string& text);
    void columnClick(int column);
    void activate(bool active);
    void close();
    // "open" with the value the pusher pushes (the grid's window object).
    void open(const std::function<void(lua_State*)>& pushArgument);
    // True when the interface table holds a function under key (looked up afresh).
    bool hasFunction(const char* key);

    // The status bits of a status text: bit 0 read-only ("r"), bit 1 marked ("1").
    static int statusBits(const std::string& status);

private:
    // Runs a body that makes one callFunction call: straight away when the thread is idle
    // (callFunction then reports failures itself), else guarded. Drawing asks for every
    // visible cell, so the idle case is kept cheap.
    template <typename Body>
    bool call(Body&& body);
    // Calls an optional callback unless remembered missing; remembers it when absent.
    bool callOptional(unsigned flag, const std::function<bool()>& call);

    // Runs a callFunction body quietly; on failure reports its error unless this callback
    // has failed for this row before. True when the call succeeded.
    template <typename Body>
    bool callReportingOnce(const char* callback, std::int64_t row, Body&& body);

    unsigned m_missing = 0;
    bool m_stopped = false;
    bool m_cellFailed = false;
    // (callback, row) pairs whose failure has been reported.
    std::set<std::pair<const char*, std::int64_t>> m_reported;
    std::string m_cellText;
    std::string m_columnTitle;
};
