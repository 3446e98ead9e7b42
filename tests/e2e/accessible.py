"""Finding and driving the application's widgets through the accessibility bus (pyatspi)."""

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


def wait_for(app, role=None, name=None, what=None):
    return harness.wait_until(lambda: (find_all(app, role, name) or [None])[0],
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
