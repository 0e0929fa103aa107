
// The replaceable wait, called in a listed file but outside the listed function.
void GfxRenderingAPIVulkan::WaitForAllPresents() {
    (void)mPresentation->mDeviceWaitIdle(mCore->mDevice);
}
