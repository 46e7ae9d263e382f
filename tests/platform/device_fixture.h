// The device of the platform's tests on the recording back-end: a window, a
// D3DX context for it and its device (and DirectDraw), made afresh for each
// test and taken down after it, with no device object left alive.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "platform/d3d.h"
#include "platform/d3d_record.h"
#include "platform/d3dx.h"
#include "platform/win32.h"
#include "platform/win32_test.h"
#include "platform_support.h"

namespace device_test {

// A record filled with 0xAB bytes, as memory a caller has not cleared.
template <typename T>
T uncleared()
{
    T value;
    std::memset(&value, 0xAB, sizeof value);
    return value;
}

// D3DX started for the test and ended after it, with no context made.
class D3dxStarted : public ::testing::Test {
protected:
    explicit D3dxStarted(const char* caption) : caption(caption) {}
    void SetUp() override
    {
        test_reset_state();
        window = test_make_window(caption, DefWindowProc);
        ASSERT_EQ(D3DXInitialize(), S_OK);
    }
    void TearDown() override
    {
        D3DXUninitialize();
        EXPECT_EQ(d3d_live_objects(), 0);
        win32_reset();
    }

    const char* caption;
    HWND window = nullptr;
};

// A context for the window with its default device.
class DeviceMade : public D3dxStarted {
protected:
    using D3dxStarted::D3dxStarted;
    void SetUp() override
    {
        D3dxStarted::SetUp();
        ASSERT_EQ(D3DXCreateContextEx(D3DX_DEFAULT, 0, window, nullptr, D3DX_DEFAULT, D3DX_DEFAULT,
                                      D3DX_DEFAULT, 0, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                      D3DX_DEFAULT, &context),
                  S_OK);
        device = context->GetD3DDevice();
        ddraw = context->GetDD();
        ASSERT_TRUE(device && ddraw);
    }
    void TearDown() override
    {
        if (ddraw)
            ddraw->Release();
        if (device)
            device->Release();
        if (context)
            context->Release();
        D3dxStarted::TearDown();
    }

    ID3DXContext* context = nullptr;
    IDirect3DDevice7* device = nullptr;
    IDirectDraw7* ddraw = nullptr;
};

}  // namespace device_test
