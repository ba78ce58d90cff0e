// A MIDI output driver for Wine that records what it is sent: the tests' stand-in for a
// synthesizer. Installed in a test prefix as winenumorec.drv (see make-prefix.sh); every
// message goes, with the time it came, to the file NUMO_MIDI_RECORD names when the device
// is opened (none: the messages are only counted). NUMO_MIDI_DEVICES=0 makes it a driver
// with no device, as a machine without sound hardware has.
//
// One line a message, the time in microseconds of QueryPerformanceCounter (the clock the
// test reads too), then:  S <status> <data> [<data>]  a short message,
//                         L <byte> ...               a long one (system exclusive),
//                         open | close | reset.
#include <mmddk.h>
#include <mmsystem.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

extern "C" BOOL WINAPI DriverCallback(DWORD_PTR callback, DWORD flags, HDRVR device, DWORD message, DWORD_PTR user,
                                      DWORD_PTR param1, DWORD_PTR param2);

namespace {

std::mutex gMutex;
HANDLE gRecord = INVALID_HANDLE_VALUE;
MIDIOPENDESC gOpen{};
DWORD gOpenFlags = 0;

long long Micros() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<long long>(static_cast<double>(now.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart));
}

void Record(const std::string& what) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gRecord == INVALID_HANDLE_VALUE) return;
    std::string line = std::to_string(Micros()) + " " + what + "\n";
    DWORD written = 0;
    WriteFile(gRecord, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

std::string Hex(unsigned byte) {
    char text[4];
    std::snprintf(text, sizeof text, "%02x", byte & 0xFF);
    return text;
}

UINT Devices() {
    wchar_t value[8];
    DWORD length = GetEnvironmentVariableW(L"NUMO_MIDI_DEVICES", value, 8);
    return length > 0 && length < 8 && value[0] == L'0' ? 0 : 1;
}

DWORD Open(MIDIOPENDESC* desc, DWORD flags) {
    if (Devices() == 0) return MMSYSERR_BADDEVICEID;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (gRecord != INVALID_HANDLE_VALUE) CloseHandle(gRecord);
        gRecord = INVALID_HANDLE_VALUE;
        wchar_t path[MAX_PATH];
        DWORD length = GetEnvironmentVariableW(L"NUMO_MIDI_RECORD", path, MAX_PATH);
        if (length > 0 && length < MAX_PATH)
            gRecord = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        gOpen = *desc;
        gOpenFlags = flags;
    }
    Record("open");
    DriverCallback(gOpen.dwCallback, HIWORD(gOpenFlags), reinterpret_cast<HDRVR>(gOpen.hMidi), MOM_OPEN,
                   gOpen.dwInstance, 0, 0);
    return MMSYSERR_NOERROR;
}

DWORD Close() {
    Record("close");
    DriverCallback(gOpen.dwCallback, HIWORD(gOpenFlags), reinterpret_cast<HDRVR>(gOpen.hMidi), MOM_CLOSE,
                   gOpen.dwInstance, 0, 0);
    std::lock_guard<std::mutex> lock(gMutex);
    if (gRecord != INVALID_HANDLE_VALUE) CloseHandle(gRecord);
    gRecord = INVALID_HANDLE_VALUE;
    return MMSYSERR_NOERROR;
}

DWORD Short(DWORD message) {
    unsigned status = message & 0xFF, kind = status & 0xF0;
    std::string line = "S " + Hex(status) + " " + Hex(message >> 8);
    if (kind != 0xC0 && kind != 0xD0) line += " " + Hex(message >> 16);
    Record(line);
    return MMSYSERR_NOERROR;
}

DWORD Long(MIDIHDR* header) {
    if (!header || !(header->dwFlags & MHDR_PREPARED)) return MIDIERR_UNPREPARED;
    std::string line = "L";
    for (DWORD i = 0; i < header->dwBufferLength; ++i) line += " " + Hex(static_cast<unsigned char>(header->lpData[i]));
    Record(line);
    header->dwFlags &= ~MHDR_INQUEUE;
    header->dwFlags |= MHDR_DONE;
    DriverCallback(gOpen.dwCallback, HIWORD(gOpenFlags), reinterpret_cast<HDRVR>(gOpen.hMidi), MOM_DONE,
                   gOpen.dwInstance, reinterpret_cast<DWORD_PTR>(header), 0);
    return MMSYSERR_NOERROR;
}

}  // namespace

extern "C" {

__declspec(dllexport) LRESULT CALLBACK DriverProc(DWORD_PTR, HDRVR, UINT message, LPARAM, LPARAM) {
    switch (message) {
        case DRV_LOAD:
        case DRV_ENABLE:
        case DRV_OPEN:
        case DRV_CLOSE:
        case DRV_DISABLE:
        case DRV_FREE: return 1;
        default: return 0;
    }
}

__declspec(dllexport) DWORD WINAPI modMessage(UINT, UINT message, DWORD_PTR, DWORD_PTR param1, DWORD_PTR param2) {
    switch (message) {
        case MODM_GETNUMDEVS: return Devices();
        case MODM_GETDEVCAPS: {
            MIDIOUTCAPSW caps{};
            caps.wMid = 0xFF;
            caps.wPid = 1;
            caps.vDriverVersion = 0x0100;
            std::wcscpy(caps.szPname, L"numo recorder");
            caps.wTechnology = MOD_MIDIPORT;
            caps.wChannelMask = 0xFFFF;
            std::memcpy(reinterpret_cast<void*>(param1), &caps, param2 < sizeof caps ? param2 : sizeof caps);
            return MMSYSERR_NOERROR;
        }
        case MODM_OPEN: return Open(reinterpret_cast<MIDIOPENDESC*>(param1), static_cast<DWORD>(param2));
        case MODM_CLOSE: return Close();
        case MODM_DATA: return Short(static_cast<DWORD>(param1));
        case MODM_LONGDATA: return Long(reinterpret_cast<MIDIHDR*>(param1));
        case MODM_PREPARE: reinterpret_cast<MIDIHDR*>(param1)->dwFlags |= MHDR_PREPARED; return MMSYSERR_NOERROR;
        case MODM_UNPREPARE: reinterpret_cast<MIDIHDR*>(param1)->dwFlags &= ~MHDR_PREPARED; return MMSYSERR_NOERROR;
        case MODM_RESET: Record("reset"); return MMSYSERR_NOERROR;
        default: return MMSYSERR_NOTSUPPORTED;
    }
}

// Wine asks every audio driver for its wave endpoints too: this one has none.
__declspec(dllexport) int WINAPI GetPriority() { return 3; }
__declspec(dllexport) HRESULT WINAPI GetEndpointIDs(int, WCHAR*** ids, GUID** guids, UINT* count, UINT* defaultIndex) {
    if (ids) *ids = nullptr;
    if (guids) *guids = nullptr;
    if (count) *count = 0;
    if (defaultIndex) *defaultIndex = 0;
    return S_OK;
}
__declspec(dllexport) HRESULT WINAPI GetAudioEndpoint(void*, void*, void**) { return E_NOTIMPL; }
__declspec(dllexport) HRESULT WINAPI GetAudioSessionManager(void*, void**) { return E_NOTIMPL; }

}  // extern "C"
