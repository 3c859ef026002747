#pragma once
// The framework reports failures as standard runtime errors, so the top level catches them as
// standard exceptions. The DirectX ones also keep the error code.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace Vexagen {

class CException : public std::runtime_error {
 public:
  explicit CException(const std::string& message) : std::runtime_error(message) {}
};

class CDirectXException : public CException {
 public:
  CDirectXException(const std::string& message, int32_t code) : CException(message), m_code(code) {}
  int32_t Code() const { return m_code; }

 private:
  int32_t m_code;
};

class CDirectInputException : public CDirectXException {
 public:
  CDirectInputException(const std::string& message, int32_t code) : CDirectXException(message, code) {}
};

// Used for DirectDraw and Direct3D errors alike.
class CDirectDrawException : public CDirectXException {
 public:
  CDirectDrawException(const std::string& message, int32_t code) : CDirectXException(message, code) {}
};

// A failing DirectInput call: throws CDirectInputException with the code's name and the context
// ("Direct Input (DIERR_INPUTLOST) : DXDispatch, mouse handling\n"); an unknown code gives an
// empty message.
[[noreturn]] void RaiseDirectInputError(const char* context, int32_t code);
// The same for DirectDraw and Direct3D calls, with CDirectDrawException and "Direct Draw".
[[noreturn]] void RaiseDirectDrawError(const char* context, int32_t code);

}  // namespace Vexagen
