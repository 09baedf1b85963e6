#pragma once
// An output stream buffer that appends to a string the caller has reserved: cereal's writes into
// room reserved for the whole output, as the engine's writers get it.
#include <streambuf>
#include <string>

namespace bench {

class StringSink : public std::streambuf {
public:
    explicit StringSink(std::string& bytes) : m_bytes(bytes) {}

protected:
    std::streamsize xsputn(const char* source, std::streamsize count) override
    {
        m_bytes.append(source, std::size_t(count));
        return count;
    }
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            m_bytes.push_back(traits_type::to_char_type(c));
        return c;
    }

private:
    std::string& m_bytes;
};

} // namespace bench
