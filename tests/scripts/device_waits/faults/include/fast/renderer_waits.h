
/* Submits one batch directly to the queue, with no fence. */
inline VkResult SubmitHere(VkQueue queue, const VkSubmitInfo2& submit) {
    return vkQueueSubmit2(queue, 1, &submit, VK_NULL_HANDLE);
}
