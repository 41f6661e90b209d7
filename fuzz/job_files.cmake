frachead_fuzzer(description gestfich)
frachead_fuzzer(job_header gestfich)
