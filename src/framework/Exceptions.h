#pragma once

#include <stdexcept>
#include <string>

namespace framework {

// Every failure the program raises or receives travels as one of these.
class RuntimeException : public std::runtime_error {
public:
    explicit RuntimeException(const std::string& message) : std::runtime_error(message) {}
};

// A call on an object that is not there.
class NilObjectException : public RuntimeException {
public:
    explicit NilObjectException(const std::string& what) : RuntimeException("Brak obiektu: " + what) {}
};

// A file or folder that cannot be created, opened, read or written.
class IOException : public RuntimeException {
public:
    IOException(const std::string& message, int errorNumber = 0)
        : RuntimeException(message), errorNumber_(errorNumber) {}
    int ErrorNumber() const { return errorNumber_; }

private:
    int errorNumber_;
};

// Reading an element that does not exist.
class OutOfBoundsException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
};

// Bytes that are not what they should be: a picture that does not decode, a number that is no number.
class UnsupportedFormatException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
};

// An object found under a name is not of the class asked for.
class IllegalCastException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
};

}  // namespace framework
