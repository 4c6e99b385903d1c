"""Asks an X window to close, as a window manager does; shared by the
end-to-end suite, the installed package's check and the installer's test."""
from Xlib import X, protocol


def request_close(conn, window):
    """Sends WM_DELETE_WINDOW to `window`, then makes a round trip so that the
    server has handled the request before the connection goes: requests still
    queued at a disconnect may be dropped."""
    protocols = conn.intern_atom("WM_PROTOCOLS")
    delete = conn.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                         data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(event, event_mask=X.NoEventMask)
    conn.sync()
