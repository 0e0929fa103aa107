/*
 * Submits under the queue's mutex and, if that succeeds, drains the queue still holding it.
 */
namespace {

bool SubmitAndWait(Backend& backend, VkCommandBuffer commandBuffer) {
    std::lock_guard lock(*backend.info.QueueMutex);
    return vkQueueSubmit(backend.info.Queue, 1, &submit, VK_NULL_HANDLE) == VK_SUCCESS &&
           vkQueueWaitIdle(backend.info.Queue) == VK_SUCCESS;
}

}  // namespace
