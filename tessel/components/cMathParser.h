// A small calculator for the calculation lines of form edits: Lua expressions evaluated in a
// separate, minimal Lua state (base and math libraries, math names usable without "math.").
#pragma once

#include <string>

struct lua_State;

class cMathParser {
public:
    static constexpr int kCompileFailed = -2;

    cMathParser();
    virtual ~cMathParser();
    cMathParser(const cMathParser&) = delete;
    cMathParser& operator=(const cMathParser&) = delete;

    // Runs a Lua statement in the parser's state; errors go to the trace channel and the
    // host's last error. True on success.
    bool runStatement(const char* text);
    // Compiles "return <expression>"; the reference of the compiled chunk, or
    // kCompileFailed with lastError() set.
    int compile(const char* expression);
    // Runs a compiled expression: a number, or 0 with lastError() set (also 0 for values
    // that are no number). isInteger() tells whether the value was a Lua integer.
    double evaluate(int reference);
    bool isInteger() const { return m_integer; }
    // True when the last evaluate() failed (an error, not merely a value that is no number).
    bool evaluationFailed() const { return m_failed; }
    // The integer value of the last evaluation when isInteger() (kept whole: a double
    // loses nothing for 32-bit values but large integers must not be rounded).
    long long integerValue() const { return m_integerValue; }

    void setPrecision(double decimals);
    double precision() const;

    // The last error text; empty when there is none.
    const std::string& lastError() const { return m_error; }
    lua_State* state() const { return m_state; }

private:
    void setError(const char* text);

    std::string m_error;
    lua_State* m_state = nullptr;
    bool m_integer = false;
    bool m_failed = false;
    long long m_integerValue = 0;
};
