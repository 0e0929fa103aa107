Result QueuePresent(SwapChain& swapChain) {
    const char* name = "vkQueuePresentKHR";  // a text, not a use
    return vkQueuePresentKHR(swapChain.queue, &info) == VK_SUCCESS ? Result::SUCCESS : Result::FAILURE;
}
