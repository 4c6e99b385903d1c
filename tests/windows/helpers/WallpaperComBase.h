#pragma once

// Stands for WallpaperComBase.idl in the headers that widl generates from
// WallpaperColour.idl: the base types and IUnknown as the system's headers
// define them.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <unknwn.h>

#ifndef __cplusplus
// The generated proxy (C) puts the marshalling library's proxies of IUnknown's
// three functions into its function table; mingw-w64's header declares them
// for C++ only.
HRESULT STDMETHODCALLTYPE IUnknown_QueryInterface_Proxy(IUnknown* object, REFIID interfaceId, void** result);
ULONG STDMETHODCALLTYPE IUnknown_AddRef_Proxy(IUnknown* object);
ULONG STDMETHODCALLTYPE IUnknown_Release_Proxy(IUnknown* object);
#endif
