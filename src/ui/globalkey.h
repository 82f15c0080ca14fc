#pragma once

#include <QPointer>

#include <stdexcept>

class MissingStateError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// A handle through which code outside a view finds that view's live state, like a global key
// in a widget tree: the state registers itself while its view exists.
template <typename State>
class GlobalKey {
public:
    explicit GlobalKey(const char *name)
        : _name(name)
    {
    }

    void attach(State *state) { _state = state; }
    void detach(const State *state)
    {
        if (_state == state) {
            _state = nullptr;
        }
    }

    // The live state; throws when its view is not in the window.
    State &currentState() const
    {
        if (!_state) {
            throw MissingStateError(std::string(_name) + " has no live state");
        }
        return *_state;
    }

private:
    const char *_name;
    QPointer<State> _state;
};
