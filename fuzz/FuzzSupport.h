// Shared pieces of the fuzz targets: a reader of the fuzz input as a stream of choices and
// pieces, and a check that stops the run with a message (libFuzzer reports it as a finding).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

// Takes the fuzz input apart: small numbers from its front, the rest as text.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size)
        : m_data(reinterpret_cast<const char*>(data)), m_size(size) {}

    std::uint8_t byte() {
        if (m_pos >= m_size)
            return 0;
        return static_cast<std::uint8_t>(m_data[m_pos++]);
    }
    // A piece of at most max bytes, its length read from the input.
    std::string_view piece(std::size_t max) {
        std::size_t length = byte() % (max + 1);
        length = std::min(length, m_size - m_pos);
        std::string_view out(m_data + m_pos, length);
        m_pos += length;
        return out;
    }
    std::string_view rest() {
        std::string_view out(m_data + m_pos, m_size - m_pos);
        m_pos = m_size;
        return out;
    }
    bool empty() const { return m_pos >= m_size; }

private:
    const char* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};
