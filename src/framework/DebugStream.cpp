#include "framework/DebugStream.h"

#include "platform/DebugOutput.h"

namespace Vexagen {

namespace {
void PlatformOutput(const char* text) { platform::OutputDebugString(text); }
DebugOutputFunction outputFunction = PlatformOutput;
}  // namespace

// Built before, and destroyed after, the ordinary static objects of every file, so their
// constructors and destructors may write to it.
__attribute__((init_priority(101))) CDebugStreamBuffer debugStreamBuffer;
__attribute__((init_priority(101))) std::ostream DebugStream(&debugStreamBuffer);

DebugOutputFunction SetDebugOutputFunction(DebugOutputFunction function) {
  DebugOutputFunction previous = outputFunction;
  outputFunction = function ? function : PlatformOutput;
  return previous;
}

// One byte more than the size, so a line feed after 1023 characters still leaves room for the
// terminating NUL.
CDebugStreamBuffer::CDebugStreamBuffer() : m_buffer(new char[kSize + 1]) { m_buffer[0] = '\0'; }

// Text still waiting is dropped: the debug output may already be gone at this point.
CDebugStreamBuffer::~CDebugStreamBuffer() { delete[] m_buffer; }

CDebugStreamBuffer::int_type CDebugStreamBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    if (m_position > 0) Send();
    return 0;
  }
  char ch = traits_type::to_char_type(c);
  if (ch == '\n') {
    m_buffer[m_position++] = ch;
    Send();
  } else if (m_position + 1 < m_size) {
    m_buffer[m_position++] = ch;
  } else {
    Send();
    m_buffer[m_position++] = ch;
  }
  return 0;
}

void CDebugStreamBuffer::Send() {
  m_buffer[m_position] = '\0';
  outputFunction(m_buffer);
  m_position = 0;
  m_buffer[0] = '\0';
}

}  // namespace Vexagen
