// Reads one writer's trace stream into text, colour sequences and console commands, with the
// same result however the stream is cut into reads.
//
// The stream does not keep the writers' write boundaries, so a console command is recognised
// by its content: ESC and a command byte at the start of a piece (the start of the stream,
// after a control character such as the line end or tab that separates the pieces of a print,
// or right after another command). Its operand runs up to the next control character, which
// is not part of it, or up to the end of the data the writer has sent so far (endOfData).
// Every other ESC is not a command: a colour sequence (ESC [ digits ; m) is passed on as
// such, any other ESC stays in the text, where the console shows it inert.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class TraceStreamHandler {
public:
    // Text to print; an ESC in it belongs to no sequence the console carries out.
    virtual void text(std::string_view bytes) = 0;
    // A complete colour (SGR) sequence: ESC [ parameters m.
    virtual void colour(std::string_view sequence) = 0;
    // A console command: the byte after ESC and its operand.
    virtual void command(char command, std::string_view operand) = 0;

protected:
    ~TraceStreamHandler() = default;
};

class TraceStreamParser {
public:
    // The longest operand: what one write can carry after ESC and the command byte. A longer
    // one is cut there and the rest is text.
    static constexpr std::size_t kMaxOperand = 2045;
    // The longest colour sequence taken; longer CSI sequences are shown inert.
    static constexpr std::size_t kMaxColourSequence = 64;

    // The bytes of one read.
    void feed(std::string_view bytes, TraceStreamHandler& out);
    // The writer has nothing more queued (or has gone): a command still open ends here, and
    // an ESC or colour sequence left unfinished is text.
    void endOfData(TraceStreamHandler& out);

    // True when a command byte after ESC selects a console command.
    static bool isCommandByte(char c);

private:
    enum class State { Text, Escape, Command, Csi };

    void finishCommand(TraceStreamHandler& out);
    void abandonCsi(TraceStreamHandler& out);

    State m_state = State::Text;
    bool m_atPieceStart = true;   // the next ESC may start a command
    bool m_escapeAtPieceStart = false;
    char m_command = 0;
    std::string m_operand;        // also the collected CSI sequence
};
