"""Finding and driving the application's widgets through the accessibility bus (pyatspi)."""

import functools

import pyatspi

import harness


def application(name="quillhaven"):
    def find():
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            if app is not None and app.name == name:
                return app
        return None
    return harness.wait_until(find, "the application on the accessibility bus")


def _walk(node, depth=0):
    if node is None or depth > 60:
        return
    yield node
    try:
        count = node.childCount
    except Exception:  # a widget that went away while we looked
        return
    for index in range(count):
        try:
            child = node.getChildAtIndex(index)
        except Exception:
            continue
        yield from _walk(child, depth + 1)


def find_all(app, role=None, name=None, showing=True):
    found = []
    for node in _walk(app):
        try:
            if role is not None and node.getRoleName() != role:
                continue
            if name is not None and not (name(node.name) if callable(name) else node.name == name):
                continue
            if showing and not node.getState().contains(pyatspi.STATE_SHOWING):
                continue
        except Exception:
            continue
        found.append(node)
    return found


def wait_for(app, role=None, name=None, what=None, showing=True):
    """`showing=False` also finds widgets scrolled out of view (a user would scroll to them)."""
    return harness.wait_until(lambda: (find_all(app, role, name, showing) or [None])[0],
                              what or "%s %r" % (role or "widget", name))


def set_text(node, text):
    node.queryEditableText().setTextContents(text)


def click(node):
    action = node.queryAction()
    for index in range(action.nActions):
        if action.getName(index) in ("click", "activate", "press"):
            action.doAction(index)
            return
    raise AssertionError("%r cannot be clicked" % node.name)


def select(node):
    """Selects a list entry, as arrow keys or a screen reader do."""
    node.parent.querySelection().selectChild(node.getIndexInParent())


def choose(combo, item):
    """Makes the item of this name the active one of a combo box."""
    items = [node for node in _walk(combo) if node is not combo and node.getRoleName() == "menu item"]
    names = [node.name for node in items]
    if item not in names:
        raise AssertionError("%r is not among the choices %r of %r" % (item, names, combo.name))
    combo.querySelection().selectChild(names.index(item))
    harness.wait_until(lambda: combo.name == item or item in (combo.queryText().getText(0, -1)
                                                               if "Text" in combo.get_interfaces() else combo.name)
                       or _active_name(combo) == item, "%r chosen in %r" % (item, combo.name))


def _active_name(combo):
    try:
        selection = combo.querySelection()
        return selection.getSelectedChild(0).name if selection.nSelectedChildren else None
    except Exception:
        return None


@functools.lru_cache(maxsize=None)
def _keysym(name):
    """(keysym, keycode) of a key name, looked up once per name."""
    x11 = harness.X11()
    try:
        x11.lib.XStringToKeysym.restype = harness.ctypes.c_ulong
        x11.lib.XStringToKeysym.argtypes = [harness.ctypes.c_char_p]
        x11.lib.XKeysymToKeycode.restype = harness.ctypes.c_ubyte
        x11.lib.XKeysymToKeycode.argtypes = [harness.ctypes.c_void_p, harness.ctypes.c_ulong]
        sym = x11.lib.XStringToKeysym(name.encode())
        if not sym:
            raise AssertionError("no key is called %r" % name)
        return sym, x11.lib.XKeysymToKeycode(x11.display, sym)
    finally:
        x11.close()


def press(*keys):
    """Presses keys as a keyboard does, one after another: "j", "Return", "slash", and
    combinations with held modifiers such as "Control_L+k"."""
    import time
    for combo in keys:
        *modifiers, key = combo.split("+")
        held = [_keysym(m)[1] for m in modifiers]
        for code in held:
            pyatspi.Registry.generateKeyboardEvent(code, None, pyatspi.KEY_PRESS)
        pyatspi.Registry.generateKeyboardEvent(_keysym(key)[0], None, pyatspi.KEY_SYM)
        for code in reversed(held):
            pyatspi.Registry.generateKeyboardEvent(code, None, pyatspi.KEY_RELEASE)
        time.sleep(0.15)


def type_text(text):
    """Types text into the focused field."""
    pyatspi.Registry.generateKeyboardEvent(0, text, pyatspi.KEY_STRING)


def focused(app):
    """The widget with the keyboard focus, or None."""
    for node in _walk(app):
        try:
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                return node
        except Exception:
            continue
    return None


def wait_for_focus(app, role, name, what=None):
    """Waits until the focus is on a widget of this role and name (a callable name tests it)."""
    def check():
        node = focused(app)
        if node is None:
            return None
        try:
            if role is not None and node.getRoleName() != role:
                return None
            if name is not None and not (name(node.name) if callable(name) else node.name == name):
                return None
        except Exception:
            return None
        return node
    return harness.wait_until(check, what or "the focus on %s %r" % (role or "widget", name))


def tab_to(app, role, name, limit=25):
    """Presses Tab until the focus is on a widget of this role and name."""
    for _ in range(limit):
        node = focused(app)
        try:
            if node is not None and (role is None or node.getRoleName() == role) and \
                    (name(node.name) if callable(name) else node.name == name):
                return node
        except Exception:
            pass
        press("Tab")
    raise AssertionError("Tab never reached %s %r (the focus is on %r)" % (role, name, getattr(focused(app), "name", None)))


def type_location(chooser, path, accept="Open"):
    """Gives a file chooser a path the way a user does: "/" opens its location field, which then
    takes the whole path, and the accept button (Open) picks the file."""
    import time
    harness.wait_until(lambda: chooser.getState().contains(pyatspi.STATE_ACTIVE), "the file chooser to have focus")
    time.sleep(0.2)
    pyatspi.Registry.generateKeyboardEvent(0, "/", pyatspi.KEY_STRING)
    location = wait_for(chooser, "text", None, "the location field")
    set_text(location, path)
    harness.wait_until(lambda: location.queryText().getText(0, -1) == path, "the path in the location field")
    click(wait_for(chooser, "push button", accept))
