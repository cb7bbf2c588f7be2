; Loops the compiler writes to go round inside their blocks: hardware loops
; of multiply-accumulates over modulo buffers (one of a power of two), a
; loop whose first instruction reads the flags its end leaves, a block that
; jumps back to itself until a count runs out, and such blocks reached
; inside a hardware loop, ending elsewhere or inside them, after they were
; written outside any. The test raises a fast interrupt now and then.
	org	p:$20
	add	x1,b		; fast interrupt: two words
	nop
	org	p:$100
start	move	#$200,r0
	move	#$300,r4
	move	#$400,r1
	movec	#2,m0
	movec	#$ff,m4
	movec	#$f,m1
	move	#>1,x1
	clr	a
	clr	b
main	do	#20,mac1
	mac	x0,y0,a	x:(r0)+,x0	y:(r4)+,y0
	mac	-x0,y0,a	x:(r0)+,x0	y:(r4)-,y0
	macr	x0,y0,a	x:(r0)+,x0	y:(r4)+,y0
mac1	do	#7,tcc1
	tlt	x0,a
	add	x0,a	a,x:(r1)+
tcc1	asr	a
	move	#>8,a
back	mac	x0,y0,b	x:(r0)+,x0	y:(r4)+,y0
	sub	x1,a	b,y:(r1)+
	jne	back
	jsr	spin
	do	#2,d2
	jsr	spin
	nop
d2	move	#0,r5
	move	#>2,a
	jmp	inner
loop2	move	#>5,a
	do	#3,end2
inner	sub	x1,a
end2	jne	inner
	move	(r5)+
	jset	#0,r5,loop2
	jmp	main
spin	move	#>3,a
spin1	sub	x1,a	x:(r0)+,x0
	jne	spin1
	rts
