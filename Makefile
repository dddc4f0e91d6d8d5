# The two things one does with this repository; both install what is missing first.
.PHONY: run test

run:
	scripts/run

test:
	scripts/test
