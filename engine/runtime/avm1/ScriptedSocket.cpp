#include "runtime/avm1/ScriptedSocket.h"

#include <cctype>

namespace rt::avm1 {

namespace {

struct Step {
    enum class Kind : uint8_t { Receive, Send, Disconnect } kind = Kind::Send;
    std::vector<uint8_t> bytes;
};

// Just enough JSON for the step list: objects of strings and number arrays.
class StepParser {
public:
    explicit StepParser(const std::string& s) : m_s(s) {}

    bool parse(std::vector<Step>& steps)
    {
        if (!eat('['))
            return false;
        if (eat(']'))
            return true;
        do {
            Step st;
            if (!step(st))
                return false;
            steps.push_back(std::move(st));
        } while (eat(','));
        return eat(']');
    }

private:
    const std::string& m_s;
    size_t m_i = 0;

    void space()
    {
        while (m_i < m_s.size() && std::isspace(uint8_t(m_s[m_i])))
            ++m_i;
    }
    bool eat(char c)
    {
        space();
        if (m_i < m_s.size() && m_s[m_i] == c) {
            ++m_i;
            return true;
        }
        return false;
    }
    bool string(std::string& out)
    {
        if (!eat('"'))
            return false;
        while (m_i < m_s.size() && m_s[m_i] != '"')
            out += m_s[m_i++];
        return eat('"');
    }
    bool bytes(std::vector<uint8_t>& out)
    {
        if (!eat('['))
            return false;
        if (eat(']'))
            return true;
        do {
            space();
            int v = 0, digits = 0;
            while (m_i < m_s.size() && std::isdigit(uint8_t(m_s[m_i])) && digits < 4) {
                v = v * 10 + (m_s[m_i++] - '0');
                ++digits;
            }
            if (!digits || v > 255)
                return false;
            out.push_back(uint8_t(v));
        } while (eat(','));
        return eat(']');
    }
    bool step(Step& st)
    {
        if (!eat('{'))
            return false;
        do {
            std::string key, type;
            if (!string(key) || !eat(':'))
                return false;
            if (key == "type") {
                if (!string(type))
                    return false;
                st.kind = type == "Receive" ? Step::Kind::Receive : type == "Disconnect" ? Step::Kind::Disconnect : Step::Kind::Send;
            } else if (!bytes(st.bytes)) {
                return false;
            }
        } while (eat(','));
        return eat('}');
    }
};

class ScriptedSocket : public Socket {
public:
    explicit ScriptedSocket(std::vector<Step> steps, bool valid) : m_steps(std::move(steps)), m_closed(!valid) {}

    void send(const std::vector<uint8_t>& bytes) override
    {
        if (!m_closed)
            m_sent.insert(m_sent.end(), bytes.begin(), bytes.end());
    }

    std::vector<uint8_t> receive(bool& closed) override
    {
        std::vector<uint8_t> out;
        // Play the script as far as what the movie has sent allows.
        while (!m_closed && m_next < m_steps.size()) {
            const Step& st = m_steps[m_next];
            if (st.kind == Step::Kind::Receive) {
                if (m_sent.size() < st.bytes.size())
                    break;
                m_sent.erase(m_sent.begin(), m_sent.begin() + long(st.bytes.size()));
            } else if (st.kind == Step::Kind::Send) {
                out.insert(out.end(), st.bytes.begin(), st.bytes.end());
            } else {
                m_closed = true;
            }
            ++m_next;
        }
        closed = m_closed;
        return out;
    }

    void close() override { m_closed = true; }

private:
    std::vector<Step> m_steps;
    size_t m_next = 0;
    std::vector<uint8_t> m_sent;
    bool m_closed;
};

} // namespace

std::unique_ptr<Socket> makeScriptedSocket(const std::string& json)
{
    std::vector<Step> steps;
    bool ok = StepParser(json).parse(steps);
    return std::make_unique<ScriptedSocket>(std::move(steps), ok);
}

} // namespace rt::avm1
